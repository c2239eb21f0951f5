// Builds the media window of a meeting window and hands it to the layout
// manager, which places it and gives it the shared file's picture.
#pragma once

class CKZClientDlg;
class XLayoutManager;
class XMainFrame;

namespace kz::app {

void AttachMediaPlay(XLayoutManager& layout, CKZClientDlg* main, XMainFrame* frame);

}  // namespace kz::app
