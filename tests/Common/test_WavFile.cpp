/*
 * Builds small WAV images in memory and runs ParseWavHeader over them, so no sound file is needed.
 * The helpers nest: a format chunk and a data chunk are joined and put behind the twelve-byte RIFF
 * header. One table lists accepted and rejected images, and a single loop checks the flag, the
 * error text and, for accepted ones, where the samples lie.
 */
#include <gtest/gtest.h>

#include <QtEndian>

#include "Common/WavFile.h"

namespace {

QByteArray Chunk(const char* id, const QByteArray& body, quint32 declared = 0) {
  char size[4];
  // The size field counts the body without its pad byte; a nonzero declared value replaces it, so
  // a case can claim more data than follows.
  qToLittleEndian<quint32>(declared ? declared : static_cast<quint32>(body.size()), size);
  QByteArray c = QByteArray(id, 4) + QByteArray(size, 4) + body;
  // RIFF chunks start at even offsets: "abc" takes 8 + 3 + 1 = 12 bytes, the third term in the
  // list case's offset.
  if (body.size() & 1) c.append('\0');
  return c;
}

QByteArray Fmt(int format, int channels, int rate, int bits) {
  // Bytes 8 to 13, the byte rate and block align, stay zero, so the accepted cases must parse
  // without them.
  QByteArray b(16, '\0');
  qToLittleEndian<quint16>(static_cast<quint16>(format), b.data());
  qToLittleEndian<quint16>(static_cast<quint16>(channels), b.data() + 2);
  qToLittleEndian<quint32>(static_cast<quint32>(rate), b.data() + 4);
  qToLittleEndian<quint16>(static_cast<quint16>(bits), b.data() + 14);
  return Chunk("fmt ", b);
}

QByteArray Riff(const QByteArray& chunks) {
  // The explicit length keeps the zero size bytes, at which a C string would end.
  return QByteArray("RIFF\0\0\0\0WAVE", 12) + chunks;
}

}  // namespace

TEST(WavFile, HeaderFindsSixteenBitPcmAndItsSamples) {
  const QByteArray pcm = Fmt(1, 2, 44100, 16);
  const QByteArray samples(8, 'x');
  const struct {
    const char* what;
    QByteArray bytes;
    bool ok;
    qint64 dataOffset, dataSize;
  } cases[] = {
      {"plain", Riff(pcm + Chunk("data", samples)), true, 12 + 24 + 8, 8},
      {"a list chunk between", Riff(pcm + Chunk("LIST", "abc") + Chunk("data", samples)), true, 12 + 24 + 12 + 8, 8},
      {"data before fmt", Riff(Chunk("data", samples) + pcm), true, 12 + 8, 8},
      {"data cut short keeps its declared size", Riff(pcm + Chunk("data", samples, 1000)), true, 12 + 24 + 8, 1000},
      {"8-bit", Riff(Fmt(1, 1, 8000, 8) + Chunk("data", samples)), false, 0, 0},
      {"float", Riff(Fmt(3, 1, 8000, 32) + Chunk("data", samples)), false, 0, 0},
      {"no channels", Riff(Fmt(1, 0, 8000, 16) + Chunk("data", samples)), false, 0, 0},
      {"nine channels", Riff(Fmt(1, 9, 8000, 16) + Chunk("data", samples)), false, 0, 0},
      {"rate too low", Riff(Fmt(1, 1, 999, 16) + Chunk("data", samples)), false, 0, 0},
      {"no data", Riff(pcm), false, 0, 0},
      {"fmt cut short", Riff(pcm.left(20)), false, 0, 0},
      {"huge chunk before fmt", Riff(Chunk("junk", "", 0xFFFFFFFF) + pcm + Chunk("data", samples)), false, 0, 0},
      {"not RIFF", QByteArray("RIFX\0\0\0\0WAVE", 12) + pcm, false, 0, 0},
      {"empty", QByteArray(), false, 0, 0},
  };
  for (const auto& c : cases) {
    const WavFormat w = ParseWavHeader(c.bytes);
    EXPECT_EQ(w.ok, c.ok) << c.what;
    EXPECT_EQ(w.error.isEmpty(), c.ok) << c.what;
    if (!c.ok || !w.ok) continue;
    EXPECT_EQ(w.dataOffset, c.dataOffset) << c.what;
    EXPECT_EQ(w.dataSize, c.dataSize) << c.what;
    EXPECT_EQ(w.channels, 2) << c.what;
    EXPECT_EQ(w.rate, 44100) << c.what;
  }
}
