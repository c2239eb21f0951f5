// What a message-box type looks like and does, and its countdown, apart from
// the dialog so that both are checked as tables. Places are in unscaled pixels.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>
#include <optional>

namespace kz::ui {

// POPMSG_TYPE codes that the program requests.
enum POPMSG_TYPE {
  POPMSG_OK = 0,
  POPMSG_OKCANCEL = 1,
  POPMSG_YESNO = 2,
  POPMSG_PHOTO = 3,
  POPMSG_CONFIRM = 5,
  POPMSG_CONTROL_REQUEST = 8,
  POPMSG_GOTIT = 10,
  POPMSG_FEEDBACK = 11,
  POPMSG_CONTINUE = 12,
  POPMSG_GOTIT_LARGE = 13,
  POPMSG_OFFICE_ASK = 14,
  POPMSG_LEAVE = 15,
  POPMSG_OFFICE_NOTICE = 17,
  POPMSG_UPDATE = 22,
};

enum class PopMsgAction { None, OpenPhotoFolder, AnswerControlRequest, OpenFeedbackUrl, OpenOfficeUrl };

struct PopMsgButton {
  bool visible = true;
  int textId = 0;       // language text, used when text is empty
  QString text;         // explicit caption (custom or countdown text)
  QRect place;          // unscaled
  bool okLook = false;  // drawn with the OK button's images and white text
};

struct PopMsgLayout {
  PopMsgButton ok;
  PopMsgButton cancel;
  QSize window{300, 150};
  QRect message{25, 32, 250, 73};
  int messageFontAdd = 0;
  bool watch = false;  // the control-request watch runs
  PopMsgAction okAction = PopMsgAction::None;
};

// Texts of the countdown caption of type 14: "<text>(<n>S)".
QString PopMsgCountdownText(const QString& base, int seconds);

// Layout of a type. customOk/customCancel are used by type 1 only (empty =
// default). cancelBase is the resolved text 3289, needed for the countdown
// caption of type 14 when countdown > 0.
PopMsgLayout PopMsgLayoutFor(int type, const QString& customOk = {}, const QString& customCancel = {},
                             int countdown = 0, const QString& cancelBase = {});

// The one-second countdown of a box.
class CPopMsgCountdown {
 public:
  enum class Step { Idle, Continue, EndOk, RunCancel };
  CPopMsgCountdown(int seconds, int type) : m_nLeft(seconds), m_nType(type) {}
  bool Running() const { return m_nLeft > 0; }
  int Left() const { return m_nLeft; }
  // One tick: Idle when it was not running, Continue while seconds are left,
  // then RunCancel for type 14 and EndOk (without the OK action) otherwise.
  Step Tick();
  void Stop() { m_nLeft = 0; }

 private:
  int m_nLeft;
  int m_nType;
};

// Addresses from the INI files are opened only when they are plain http or
// https addresses with a host; anything else (file:, javascript:, a command
// line) is refused.
std::optional<QUrl> SafeWebUrl(const QString& text);
// A folder is opened only when it exists and is a folder.
std::optional<QUrl> SafeFolderUrl(const QString& path);

}  // namespace kz::ui
