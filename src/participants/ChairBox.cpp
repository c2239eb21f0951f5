/*
 * Opens a message box without blocking the caller: the result reaches the callback when the box
 * finishes.
 */
#include "participants/ChairBox.h"

#include <QPointer>

#include "ui/DlgPopMsg.h"

namespace kz::participants {

CDlgPopMsg* OpenChairBox(QWidget* parent, const QString& title, const QString& text, int type,
                         std::function<void(int)> done) {
  auto* box = new CDlgPopMsg(title, text, 0, type, parent, true);
  // Once closed, the box deletes itself, so the returned pointer must not be used after that.
  box->setAttribute(Qt::WA_DeleteOnClose);
  if (parent != nullptr) box->setWindowModality(Qt::WindowModal);
  QObject::connect(box, &QDialog::finished, box, [done = std::move(done)](int result) {
    if (done) done(result);
  });
  box->open();
  return box;
}

}  // namespace kz::participants
