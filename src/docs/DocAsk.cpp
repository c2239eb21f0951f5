/*
 * A request goes either to the installed hook, which then owns the answer callback, or to a
 * modeless-style box whose finished signal delivers the result. Ask returns before the user has
 * answered.
 */
#include "docs/DocAsk.h"

#include <QPointer>

#include "Common/ConfigManger.h"
#include "ui/DlgPopMsg.h"

namespace kzdocs {

namespace {
AskHook& Hook() {
  static AskHook hook;
  return hook;
}
}  // namespace

void SetAskHook(AskHook hook) {
  Hook() = std::move(hook);
}

void Ask(const AskRequest& r, QWidget* parent, std::function<void(int)> answer) {
  if (Hook()) {
    Hook()(r, std::move(answer));
    return;
  }
  auto* box = new CDlgPopMsg(r.title, r.text, r.countdown, r.type, parent, true);
  if (!r.okText.isEmpty() || !r.cancelText.isEmpty()) box->SetBtnText(r.okText, r.cancelText);
  // The finished handler frees the box with deleteLater, so closing must not delete it too.
  box->setAttribute(Qt::WA_DeleteOnClose, false);
  QObject::connect(box, &QDialog::finished, box, [box, answer = std::move(answer)](int result) {
    box->deleteLater();
    if (answer) answer(result);
  });
  // Without a parent there is no window to block.
  box->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::NonModal);
  box->show();
}

void AskText(int title, int text, int type, QWidget* parent, std::function<void(int)> answer) {
  AskRequest r;
  r.title = GetLangText(title);
  r.text = GetLangText(text);
  r.type = type;
  Ask(r, parent, std::move(answer));
}

}  // namespace kzdocs
