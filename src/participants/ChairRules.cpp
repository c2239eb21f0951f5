/*
 * Holds the decisions behind the chairman's menu, roll call, password change, call history and
 * meeting settings, apart from the widgets. The functions work from the values passed in and
 * return a result for the caller to act on; they send no conference requests. The menu and its
 * commands decide separately: BuildChairMenu shapes what is offered, and the Decide functions
 * judge again from fresh state when an entry is chosen. BuildRollcall prepares the rows that the
 * filter, status and export functions read. Only the history functions touch a file.
 */
#include "participants/ChairRules.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "Common/ConfigManger.h"
#include "Common/LangText.h"
#include "Common/SkinStyle.h"
#include "Common/StringConvert.h"
#include "platform/core/Profile.h"

namespace kz::participants {

namespace {
// Two role values carry the chairman's rights, so compare through this function and not with 0
// alone.
bool IsAdmin(BYTE role) {
  return role == 0 || role == 5;
}
int Scaled(double v, double s) {
  return static_cast<int>(v * s);
}
}  // namespace

std::vector<ChairMenuEntry> BuildChairMenu(const ChairMenuState& s) {
  std::vector<ChairMenuEntry> out;
  // Only a chairman or presenter with a known target gets a menu. An empty result tells
  // ShowChairMenu not to open one.
  if (!s.ownFound || !(IsAdmin(s.ownRole) || s.ownLeadState == 2) || s.targetId == 0 || !s.targetFound)
    return out;
  const ChairMenuEntry lead{ID_CHAIR_GRANT_LEAD,
                            s.targetLeadState == 2 ? UINT{LANG_ID(2950)} : UINT{LANG_ID(1303)}};
  const ChairMenuEntry param{ID_CHAIR_REMOTE_PARAM, LANG_ID(1297)};
  // A presenter who is not chairman gets just these two entries; the full set of six follows for
  // the chairman.
  if (!IsAdmin(s.ownRole)) {
    out = {lead, param};
    return out;
  }
  out.push_back(lead);
  out.push_back({ID_CHAIR_GRANT_SPEAK, s.targetSpeakState == 2 ? UINT{LANG_ID(2785)} : UINT{LANG_ID(1300)}});
  out.push_back({ID_CHAIR_BROADCAST, s.targetVideoShown ? UINT{LANG_ID(2788)} : UINT{LANG_ID(1315)}});
  out.push_back(param);
  ChairMenuEntry assist{ID_CHAIR_REMOTE_ASSIST, LANG_ID(1309)};
  // Viewing, the sharer's row is about control of his shared screen.
  const bool viewsTargetsShare = s.screenStatus == 2 && s.sharerId != 0 && s.sharerId == s.targetId;
  // The order matters. Running control wins over all else; on the row of the sharer being viewed,
  // control of his screen counts; a pending request is considered last.
  if (s.controlState == 1) {
    assist.text = LANG_ID(2422);
    assist.checked = true;
  } else if (viewsTargetsShare) {
    assist.checked = s.ctrlStatus == 2 || s.ctrlRequestPending || s.screenAskPending;
    assist.text = assist.checked ? UINT{LANG_ID(2422)} : UINT{LANG_ID(1309)};
  } else if (s.ctrlRequestPending) {
    assist.text = LANG_ID(2422);
    assist.checked = true;
  }
  // A running or pending control with somebody else disables this row, so that only the partner's
  // own row can end or withdraw it.
  const bool partnerOther = s.remoteControlId != s.targetId;
  // Both room bits must be set: flags 0x09 pass, 0x01 alone does not. The own row and sharing
  // one's own screen also disable the entry.
  assist.enabled = !s.targetIsSelf && s.screenStatus != 1 && (s.roomShareFlags & 0x01) &&
                   (s.roomShareFlags & 0x08) && s.controlState != 2 &&
                   !(s.controlState == 1 && partnerOther) && !(s.ctrlRequestPending && partnerOther) &&
                   !(s.screenAskPending && !viewsTargetsShare);
  out.push_back(assist);
  out.push_back({ID_CHAIR_ASK_TO_LEAVE, LANG_ID(1321), !s.targetIsSelf});
  return out;
}

int PopupHeight(int rows, double scale) {
  // Six rows give 6 * 38 + 7 = 235, or 293 at a scale of 1.25 after truncation.
  return Scaled(rows * 38 + 7, scale);
}

QRect ChairMenuRect(QPoint cursor, int rows, double scale, bool english, const QRect& workArea) {
  const int w = Scaled(english ? 189 : 139, scale);
  const int h = PopupHeight(rows, scale);
  QRect r(cursor.x() - w, cursor.y(), w, h);
  // The menu's right edge is at the cursor. With the cursor at 900, six rows and a work area
  // ending at 1079, 900 + 235 is too far, so the top moves to 665.
  if (r.top() + h >= workArea.bottom()) r.moveTop(cursor.y() - h);
  return r;
}

SpeakDecision DecideGrantSpeak(BYTE targetSpeakState, BYTE targetAudio, int speakers, int maxSpeakers) {
  SpeakDecision d;
  d.newState = targetSpeakState == 2 ? 0 : 2;
  // The limit stops only a new grant to a target with audio. Taking the floor back is allowed even
  // when the limit is reached.
  if (targetAudio != 0 && d.newState == 2 && speakers >= maxSpeakers) {
    d.refusedAtLimit = true;
    return d;
  }
  d.send = true;
  return d;
}

LeadDecision DecideGrantLead(bool targetIsSelf, BYTE targetLeadState) {
  LeadDecision d;
  // Only the own presenter role is given up this way; on another user's row, state 2 turns into an
  // award of 0.
  if (targetIsSelf && targetLeadState == 2) {
    d.giveUpOwn = true;
    return d;
  }
  d.awardValue = targetLeadState != 2 ? 2 : 0;
  return d;
}

// The first match wins, so something already pending or running is withdrawn or ended before a new
// request is considered.
AssistAction DecideRemoteAssist(const AssistState& s) {
  if (s.requestPending) return AssistAction::Withdraw;
  if (s.controlState == 1) return AssistAction::EndControl;
  if (s.screenStatus == 2 && s.targetIsSharer) {
    if (s.screenAskPending) return AssistAction::WithdrawScreenAsk;
    if (s.ctrlStatus == 2) return AssistAction::GiveUpScreenControl;
    return AssistAction::AskScreenControl;
  }
  // Viewing someone's share (2) is not sharing: the menu offers the entry then.
  if (s.screenStatus == 1) return AssistAction::RefuseWhileSharing;
  return AssistAction::Request;
}

BYTE AssistRequestValue(AssistAction a) {
  switch (a) {
    case AssistAction::Withdraw:
      return 2;
    case AssistAction::EndControl:
    case AssistAction::WithdrawScreenAsk:
      return 0;
    default:
      return 1;
  }
}

BroadcastDecision DecideBroadcast(BYTE videoMask, BYTE broadcastMask, int channel, int broadcastCount,
                                  int limit) {
  BroadcastDecision d;
  // Returns with neither flag set: nothing to send and nothing to explain to the user. The same
  // result follows below for a channel without video.
  if (channel < 0 || channel > 7) return d;
  const BYTE bit = static_cast<BYTE>(1u << channel);
  if ((videoMask & bit) && !(broadcastMask & bit) && broadcastCount >= limit) {
    d.refusedAtLimit = true;
    return d;
  }
  if (!(videoMask & bit)) return d;
  d.send = true;
  // Toggles the channel: with video mask 5 and broadcast mask 1, channel 2 goes on while channel 0
  // goes off.
  d.on = (broadcastMask & bit) ? 0 : 1;
  return d;
}

bool TipAllowed(WORD previousUser, WORD user, DWORD lastTipTick, DWORD now) {
  // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32.
  return !(previousUser == user && now - lastTipTick < TIP_THROTTLE_MS);
}

PasswordCheck CheckPasswordChange(const QString& oldPwd, const QString& newPwd, const QString& repeatPwd) {
  PasswordCheck c;
  // Outer spaces are dropped before all checks, so a field of spaces counts as empty and the
  // trimmed text is what gets converted.
  const QString texts[3] = {oldPwd.trimmed(), newPwd.trimmed(), repeatPwd.trimmed()};
  static const UINT kEmpty[3] = {LANG_ID(1954), LANG_ID(1957), LANG_ID(1960)};
  for (int i = 0; i < 3; ++i) {
    if (texts[i].isEmpty()) {
      c.refusal = kEmpty[i];
      return c;
    }
  }
  if (texts[1] != texts[2]) {
    c.refusal = LANG_ID(1963);
    return c;
  }
  for (int i = 0; i < 3; ++i) {
    CStringConvert conv;
    const char* gbk = conv.CStringToGBK(texts[i]);
    c.gbk[static_cast<size_t>(i)] = gbk != nullptr ? gbk : "";
    // Double-byte characters make 18 characters up to 36 bytes: refused, not cut.
    if (c.gbk[static_cast<size_t>(i)].size() > PWD_BUFFER - 1) {
      c.refusal = PWD_TOO_LONG_TEXT;
      // Overwrites all texts converted so far, so a refusal does not carry passwords back to the
      // caller.
      for (auto& s : c.gbk) std::fill(s.begin(), s.end(), '\0');
      return c;
    }
  }
  return c;
}

RollcallResult BuildRollcall(const std::vector<ST_ROLLCALL_MEMBER>& members,
                             const std::vector<ST_USER_RECORD>& users) {
  RollcallResult r;
  r.rows.reserve(members.size() + users.size());
  for (const auto& m : members) r.rows.push_back(RollcallRow{m, false, {}});
  std::unordered_map<DWORD, BYTE> presentRole;  // member id -> current role
  presentRole.reserve(users.size());
  for (const auto& u : users) {
    // If an account appears twice, emplace keeps the role of its first record.
    presentRole.emplace(DWORD{u.dwAccountID}, u.byRole);  // a packed field: by value, never by reference
    // Accounts up to this bound only mark members as present. Those above it become guest rows of
    // their own.
    if (u.dwAccountID <= ROLLCALL_GUEST_ABOVE) continue;
    RollcallRow g;
    g.guest = true;
    g.rec.dwMemberID = u.dwAccountID;
    g.rec.byType = u.byRole;
    g.rec.byPresent = 1;
    CStringConvert conv;
    // The name may fill all 32 units without a terminator, so the search stops at the end of the
    // field.
    const QString name = QString::fromUtf16(
        u.szName, static_cast<qsizetype>(std::find(u.szName, u.szName + 32, u'\0') - u.szName));
    CopyGBK(g.rec.szName, sizeof(g.rec.szName), conv.CStringToGBK(name));
    r.rows.push_back(g);
  }
  // Being stable, the sort keeps rows with equal ids in the order they were added, members before
  // guests.
  std::stable_sort(r.rows.begin(), r.rows.end(), [](const RollcallRow& a, const RollcallRow& b) {
    return a.rec.dwMemberID < b.rec.dwMemberID;
  });
  for (auto& row : r.rows) {
    CStringConvert conv;
    if (row.guest) {
      row.display = conv.GBKToCString(row.rec.szName, sizeof(row.rec.szName)) + GetLangText(67);
      CStringConvert back;
      // Cut on a character boundary inside the field.
      CopyGBK(row.rec.szDisplayName, sizeof(row.rec.szDisplayName), back.CStringToGBK(row.display));
      // Read back from the field, so the displayed name equals the stored one even when it was
      // cut.
      row.display = CStringConvert().GBKToCString(row.rec.szDisplayName, sizeof(row.rec.szDisplayName));
      row.rec.byPresent = 1;
    } else {
      auto it = presentRole.find(row.rec.dwMemberID);
      row.rec.byPresent = it != presentRole.end() ? 1 : 0;
      // A present member's current role replaces the listed type; an absent one keeps the type
      // from the list.
      if (it != presentRole.end()) row.rec.byType = it->second;
      row.display = conv.GBKToCString(row.rec.szDisplayName, sizeof(row.rec.szDisplayName));
    }
    if (row.rec.byPresent) ++r.present;
  }
  r.absent = static_cast<int>(r.rows.size()) - r.present;
  return r;
}

bool RollcallPasses(const RollcallRow& row, int filter) {
  // Filter 1 keeps those present and 2 those absent; other values let all rows through.
  if (filter == 1) return row.rec.byPresent != 0;
  if (filter == 2) return row.rec.byPresent == 0;
  return true;
}

UINT RollcallStatusText(const RollcallRow& row) {
  const bool present = row.rec.byPresent != 0;
  if (IsAdmin(row.rec.byType)) return present ? UINT{LANG_ID(2497)} : UINT{LANG_ID(2500)};
  if (row.rec.byType == 1) return present ? UINT{LANG_ID(2503)} : UINT{LANG_ID(2512)};
  return present ? UINT{LANG_ID(2506)} : UINT{LANG_ID(2509)};
}

QByteArray RollcallExport(const std::vector<const RollcallRow*>& listed, const QDateTime& now) {
  QString text = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("\r\n\r\n");
  int n = 0;
  for (const RollcallRow* row : listed) {
    if (row == nullptr) continue;
    CStringConvert conv;
    const QString name = row->guest
                             ? conv.GBKToCString(row->rec.szName, sizeof(row->rec.szName)) + GetLangText(67)
                             : conv.GBKToCString(row->rec.szDisplayName, sizeof(row->rec.szDisplayName));
    // Negative widths pad on the right, giving columns of 6 and 16 characters. The number rises
    // only for rows written, so null entries leave no gap.
    text += QStringLiteral("%1%2%3\r\n")
                .arg(QString::number(++n), -6)
                .arg(name, -16)
                .arg(GetLangText(RollcallStatusText(*row)));
  }
  // A byte order mark followed by UTF-16 with the low byte first: U+4E2D is written as 2D 4E.
  QByteArray out("\xFF\xFE", 2);
  for (QChar ch : text) {
    const char16_t u = ch.unicode();
    out.append(static_cast<char>(u & 0xFF));
    out.append(static_cast<char>(u >> 8));
  }
  return out;
}

std::vector<H323Record> LoadH323History(const QString& iniPath) {
  std::vector<H323Record> out;
  const int count = kz::profile::ReadInt(iniPath, "H323Record", "Count", 0);
  // Keys count from 1, and the cap bounds the loop if the file holds a huge count. A record
  // without both address and time is skipped.
  for (int i = 1; i <= count && i <= 10000; ++i) {
    const QString v =
        kz::profile::ReadString(iniPath, "H323Record", QStringLiteral("Record_%1").arg(i), QString(), 260);
    const QStringList parts = v.split(';', Qt::SkipEmptyParts);
    if (parts.size() < 2) continue;
    out.push_back({parts[0], parts[1]});
  }
  return out;
}

bool SaveH323History(const QString& iniPath, const std::vector<H323Record>& records) {
  bool ok = kz::profile::WriteInt(iniPath, "H323Record", "Count", static_cast<int>(records.size()));
  // Stops at the first failed write. Older records beyond a shorter list are not erased, but the
  // new count keeps LoadH323History from reading them.
  for (size_t i = 0; i < records.size() && ok; ++i) {
    ok = kz::profile::WriteString(iniPath, "H323Record", QStringLiteral("Record_%1").arg(i + 1),
                                  records[i].address + ';' + records[i].time);
  }
  return ok;
}

ConfSettingsChange DiffConfSettings(const ConfSettings& shown, const ConfSettings& current,
                                    bool serverRecord) {
  ConfSettingsChange c;
  // When the server does the recording, a difference in this setting is not reported as a change.
  c.record = !serverRecord && shown.record != current.record;
  c.lock = shown.locked != current.locked;
  c.interject = shown.interject != current.interject;
  c.chat = shown.privateChat != current.privateChat || shown.publicChat != current.publicChat;
  // Filled in even when chat is unchanged: private is 1, public is 2, both are 3.
  c.chatRight = static_cast<BYTE>((shown.privateChat ? 1 : 0) | (shown.publicChat ? 2 : 0));
  // A negative mode means that none is chosen, so it does not count as a change.
  c.mode = shown.mode >= 0 && shown.mode != current.mode;
  return c;
}

}  // namespace kz::participants
