#include "app/MediaPlayHook.h"

#include <QPointer>

#include "app/KZClientDlg.h"
#include "chat_share/DlgMediaControl.h"
#include "chat_share/DlgMediaPlay.h"
#include "roomctl/DlgPopMediaSel.h"
#include "video/LayoutManager.h"

namespace kz::app {

void AttachMediaPlay(XLayoutManager& layout, CKZClientDlg* main, XMainFrame* frame) {
  QPointer<CKZClientDlg> self(main);
  auto post = [self](UINT id) {
    if (self) self->PostMessage(WM_COMMAND_POSTED, id, 0);
  };
  auto* play = new CDlgMediaPlay(main, MakeMediaShareHost(frame, main, post));
  play->Create(main);
  if (CDlgMediaControl* bar = play->ControlBar()) {
    // The quality pop-up belongs to the bar: a child window, hidden until its button.
    auto* pop = new CDlgPopMediaSel(nullptr);
    pop->Create(bar);
    pop->ShowDlg(SW_HIDE);
    bar->SetQualityPop(pop);
  }
  // Placed (and so made visible) by the layout manager in the media layout.
  play->setGeometry(0, 0, 0, 0);
  play->show();
  QPointer<CDlgMediaPlay> guard(play);
  layout.SetMediaPlayWindow(play, play, [guard] { return guard && guard->StartMediaPlay() != 0; });
  layout.SetMediaPlayRenderHook(
      [guard](void* renderer) {
        if (guard) guard->SetRender(renderer);
      },
      play->GetSafeHwnd());
}

}  // namespace kz::app
