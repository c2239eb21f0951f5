/*
 * Finds the sample format and the position of the samples in a WAV header held in memory. Chunks
 * are walked in file order until both the format and the data chunk have been seen, and then the
 * values are checked. On failure ok stays false and error says why, though fields read so far may
 * be filled in.
 */
#include "Common/WavFile.h"

#include <QtEndian>

WavFormat ParseWavHeader(const QByteArray& head) {
  WavFormat w;
  auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(head.constData() + at); };
  auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(head.constData() + at); };
  if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE") {
    w.error = QStringLiteral("not a RIFF/WAVE file");
    return w;
  }
  bool fmt = false, data = false;
  int format = 0;
  // Sizes come from the file: positions are kept in 64 bits and checked
  // against what is at hand before anything is read.
  for (qint64 pos = 12; pos + 8 <= head.size() && !(fmt && data);) {
    const QByteArray id = head.mid(pos, 4);
    const quint32 size = u32(pos + 4);
    const qint64 body = pos + 8;
    if (id == "fmt ") {
      if (size < 16 || body + 16 > head.size()) break;
      format = u16(body);
      w.channels = u16(body + 2);
      w.rate = static_cast<int>(u32(body + 4));
      w.bits = u16(body + 14);
      fmt = true;
    } else if (id == "data") {
      w.dataOffset = body;
      w.dataSize = size;
      data = true;
    }
    // Chunks are padded to an even length: a body at 20 with size 5 puts the next header at 26.
    pos = body + static_cast<qint64>(size) + (size & 1);
  }
  if (!fmt || !data) {
    w.error = QStringLiteral("no fmt and data chunks");
    return w;
  }
  // Format 1 is uncompressed PCM; other encodings are refused even at 16 bits.
  if (format != 1 || w.bits != 16) {
    w.error = QStringLiteral("not 16-bit PCM (format %1, %2 bits)").arg(format).arg(w.bits);
    return w;
  }
  if (w.channels < 1 || w.channels > 8 || w.rate < 1000 || w.rate > 192000) {
    w.error = QStringLiteral("%1 channels at %2 Hz").arg(w.channels).arg(w.rate);
    return w;
  }
  w.ok = true;
  return w;
}
