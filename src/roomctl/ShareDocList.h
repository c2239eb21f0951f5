// The full-screen bar's list of the open documents (the share menu's
// "切换文档" list), for the document tab strip that fills it.
#pragma once

class CDlgPopSwitch;
class QWidget;

// Null when bar is not the full-screen bar or its share menu is not made yet.
CDlgPopSwitch* FullDockShareDocList(QWidget* bar);
