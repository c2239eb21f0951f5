// Small helpers used across the program: GUID text, address tests and
// look-ups, splitting and shortening text, bits in a flag byte, centring a
// window, process privileges.
#pragma once

#include <QString>
#include <QStringList>

#include "platform/core/WinTypes.h"

class QWindow;
class QScreen;

// Characters of a GUID in text form, without the terminator.
constexpr int GUID_STRING_LENGTH = 36;

// Writes the GUID as 36 lowercase characters and a terminator; out must hold
// 37 units. Returns 0 (nothing written) when out is null, else 1.
int GuidToString(const GUID& guid, char16_t* out);
// Parses "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (either case). Returns 1 on
// success; 0 with *out zeroed when the text is null or not a GUID.
int StringToGuid(const char16_t* text, GUID* out);

// True only for a dotted IPv4 address: four decimal numbers 0..255.
bool IsIPAddress(const char* text);

// Resolves host to its first IPv4 address as dotted text in out (at least 128
// bytes). Returns 0 when the host cannot be resolved, else 1. Blocks.
int GetHostIP(const char* host, char* out);

// Splits text at every separator into out, leaving out empty pieces.
void SplitString(const QString& text, QStringList& out, const QString& separator);

// The first n characters followed by "..." when 0 < n < length, else the text.
QString TruncateString(const QString& text, int n);

// The number at the start of the text, as a C library conversion in base 10
// reads it: blanks, a sign, then digits, saturating at the int range ("2/"
// gives 2, "x" gives 0).
int LeadingNumber(const QString& text);

bool IsBitSet(BYTE flags, int bit);
BYTE* SetBit(BYTE* flags, int bit, bool on);

// Top-left corner that centres a window of the given size in a work area.
POINT CenterInWorkArea(const RECT& work, const SIZE& window);
// Moves the window, keeping its size, to the centre of the screen's available
// area. Nothing when either is null.
void CenterWindowInMonitor(QWindow* wnd, QScreen* monitor);

// Process privileges have no counterpart on this system; returns 0, the
// "privilege cannot be obtained" result, so that nothing is ever widened.
int EnablePrivilege(const char16_t* name, bool enable);
