/*
 * Turns a message-box type into a table of captions, places and actions, counts its seconds down
 * and checks addresses and folders before they become URLs. The layout starts from common defaults
 * and each type changes what differs. Nothing here opens a window or a link: the functions return
 * values, and the countdown changes just its own counter.
 */
#include "ui/PopMsgModel.h"

#include <QFileInfo>

#include "Common/LangText.h"

namespace kz::ui {

// Negative seconds show as 0: "Close" with 5 gives "Close(5S)", with -3 "Close(0S)".
QString PopMsgCountdownText(const QString& base, int seconds) {
  return QStringLiteral("%1(%2S)").arg(base).arg(static_cast<unsigned>(seconds < 0 ? 0 : seconds));
}

PopMsgLayout PopMsgLayoutFor(int type, const QString& customOk, const QString& customCancel, int countdown,
                             const QString& cancelBase) {
  PopMsgLayout l;
  // Both buttons are filled in before the switch, so a type without a case of its own still gets a
  // usable two-button box, the same one as POPMSG_CONFIRM.
  l.ok = {true, LANG_ID(4), {}, QRect(145, 106, 60, 24), true};
  l.cancel = {true, LANG_ID(7), {}, QRect(215, 106, 60, 24), false};
  switch (type) {
    case POPMSG_OK:
      l.ok.textId = LANG_ID(760);
      // The single button takes the place the hidden cancel button would have had.
      l.ok.place = QRect(215, 106, 60, 24);
      l.cancel.visible = false;
      break;
    case POPMSG_OKCANCEL:
      l.ok.textId = LANG_ID(760);
      l.ok.text = customOk;
      l.cancel.textId = LANG_ID(763);
      l.cancel.text = customCancel;
      break;
    case POPMSG_YESNO:
      l.ok.textId = LANG_ID(766);
      l.cancel.textId = LANG_ID(769);
      break;
    case POPMSG_PHOTO:
      l.ok.textId = LANG_ID(1261);
      l.ok.place = QRect(131, 106, 74, 24);
      l.cancel.textId = LANG_ID(13);
      l.okAction = PopMsgAction::OpenPhotoFolder;
      break;
    case POPMSG_CONFIRM:
      break;
    case POPMSG_CONTROL_REQUEST:
      l.ok.textId = LANG_ID(766);
      l.cancel.textId = LANG_ID(769);
      l.watch = true;
      l.okAction = PopMsgAction::AnswerControlRequest;
      break;
    case POPMSG_GOTIT:
    case POPMSG_GOTIT_LARGE:
      l.ok.textId = LANG_ID(973);
      l.ok.place = QRect(201, 106, 74, 24);
      l.cancel.visible = false;
      if (type == POPMSG_GOTIT_LARGE) l.messageFontAdd = 2;
      break;
    case POPMSG_FEEDBACK:
      l.ok.textId = LANG_ID(2461);
      l.ok.place = QRect(118, 106, 90, 24);
      l.cancel.textId = LANG_ID(4);
      l.okAction = PopMsgAction::OpenFeedbackUrl;
      break;
    case POPMSG_CONTINUE:
      l.ok.textId = LANG_ID(3187);
      l.ok.place = QRect(131, 106, 74, 24);
      l.cancel.textId = LANG_ID(760);
      break;
    case POPMSG_OFFICE_ASK:
      l.ok.textId = LANG_ID(3292);
      l.ok.place = QRect(45, 126, 80, 24);
      l.cancel.textId = LANG_ID(3289);
      l.cancel.okLook = true;
      // An explicit text wins over textId, so the caption is set just while seconds are left; at 0
      // it stays empty and text 3289 shows. The button is 88 wide instead of 80 to hold the
      // counter.
      if (countdown > 0) {
        l.cancel.text = PopMsgCountdownText(cancelBase, countdown);
        l.cancel.place = QRect(175, 126, 88, 24);
      } else {
        l.cancel.place = QRect(175, 126, 80, 24);
      }
      l.window = QSize(300, 170);
      l.message = QRect(25, 32, 250, 85);
      l.messageFontAdd = 2;
      l.okAction = PopMsgAction::OpenOfficeUrl;
      break;
    case POPMSG_LEAVE:
      l.ok.textId = LANG_ID(241);
      // The sides are swapped here: OK stands on the right and cancel on the left, drawn in the OK
      // look.
      l.ok.place = QRect(175, 106, 90, 24);
      l.cancel.textId = LANG_ID(3298);
      l.cancel.place = QRect(45, 106, 90, 24);
      l.cancel.okLook = true;
      break;
    case POPMSG_OFFICE_NOTICE:
      l.ok.textId = LANG_ID(3292);
      l.ok.place = QRect(175, 126, 80, 24);
      l.cancel.visible = false;
      l.window = QSize(300, 170);
      l.message = QRect(25, 32, 250, 85);
      l.messageFontAdd = 2;
      l.okAction = PopMsgAction::OpenOfficeUrl;
      break;
    case POPMSG_UPDATE:
      l.ok.textId = LANG_ID(5414);
      l.ok.place = QRect(175, 106, 90, 24);
      l.cancel.visible = false;
      break;
    default:
      break;
  }
  return l;
}

// From 2 seconds, the first tick gives Continue, the second the final step and later ones Idle, so
// the final step comes once. After Stop the next tick is Idle too.
CPopMsgCountdown::Step CPopMsgCountdown::Tick() {
  if (m_nLeft <= 0) return Step::Idle;
  --m_nLeft;
  if (m_nLeft > 0) return Step::Continue;
  return m_nType == POPMSG_OFFICE_ASK ? Step::RunCancel : Step::EndOk;
}

std::optional<QUrl> SafeWebUrl(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  QUrl url(t, QUrl::StrictMode);
  // An address without a scheme parses as a plain path with no host, so it is refused here.
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
  return url;
}

std::optional<QUrl> SafeFolderUrl(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  const QFileInfo fi(path);
  if (!fi.exists() || !fi.isDir()) return std::nullopt;
  // A relative path is resolved against the working directory, and fromLocalFile keeps characters
  // such as # as part of the path.
  return QUrl::fromLocalFile(fi.absoluteFilePath());
}

}  // namespace kz::ui
