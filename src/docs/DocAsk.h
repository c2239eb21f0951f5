// Message boxes of the document windows: shown without a nested loop, the
// answer (IDOK / IDCANCEL) comes back through a callback. Tests answer them
// through the hook instead.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace kzdocs {

struct AskRequest {
  QString title, text;
  int type = 0;
  int countdown = 0;
  QString okText, cancelText;
};
using AskHook = std::function<void(const AskRequest&, std::function<void(int)> answer)>;
void SetAskHook(AskHook hook);

void Ask(const AskRequest& request, QWidget* parent, std::function<void(int)> answer = {});
// Title and message by text number.
void AskText(int title, int text, int type, QWidget* parent, std::function<void(int)> answer = {});

}  // namespace kzdocs
