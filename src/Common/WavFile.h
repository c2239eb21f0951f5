// The header of a RIFF/WAVE file: where its 16-bit PCM samples lie. The
// sounds the program plays (the test sound, the meeting sounds) are taken only
// in this form.
#pragma once

#include <QByteArray>
#include <QString>

struct WavFormat {
  bool ok = false;
  int channels = 0, rate = 0, bits = 0;
  // The data chunk as declared; it may reach past the bytes at hand.
  qint64 dataOffset = 0, dataSize = 0;
  QString error;  // for the log
};

// Walks the chunks of head (the file or its start) up to the fmt and data
// chunks. ok only for 16-bit PCM of 1 to 8 channels at 1 to 192 kHz.
WavFormat ParseWavHeader(const QByteArray& head);
