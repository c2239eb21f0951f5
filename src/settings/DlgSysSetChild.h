// The tall page of the settings window that holds every setting: devices,
// folders, hints, language, security and about. Its content is taller than
// the window shows; it scrolls by its bar (or the window's skinned bar, its
// scroll partner), the wheel and the navigation buttons, and after a scroll
// by bar or wheel tells the window which section is in view. Each option
// takes effect at once.
#pragma once

#include <QPointer>
#include <functional>
#include <map>

#include "platform/core/MessageTarget.h"
#include "platform/core/WinTypes.h"
#include <QWidget>

#include "settings/SettingsHost.h"
#include "ui/SkinScrollBar.h"

class CComboBoxXP;
class CEditXP;
class CKzPngButton;
class CTransparentStatic;
class QScrollBar;

class CDlgSysSetChild : public QWidget, public kz::CMessageTarget {
  Q_OBJECT
 public:
  static constexpr int IDC_RECORD_EDIT = 1174;
  static constexpr int IDC_PHOTO_EDIT = 1176;
  static constexpr int IDC_RECORD_CHANGE = 1110;
  static constexpr int IDC_PHOTO_CHANGE = 1111;
  static constexpr int IDC_RECORD_OPEN = 1175;
  static constexpr int IDC_PHOTO_OPEN = 1177;
  static constexpr int IDC_SHOW_NAMES = 1200;
  static constexpr int IDC_HD_ENCODE = 1201;
  static constexpr int IDC_DOC_FOLLOW = 1202;
  static constexpr int IDC_VOICE = 1209;
  static constexpr int IDC_SCREEN_MODE = 1355;
  static constexpr int IDC_LANGUAGE = 1346;
  static constexpr int IDC_DEVICE_TEST = 1253;
  static constexpr int IDC_ADVANCED = 1195;
  static constexpr int IDC_PASSWORD = 1203;
  static constexpr int IDC_SYSMSG = 1208;
  static constexpr int IDC_FEEDBACK = 1207;
  static constexpr int IDC_VERSION = 1223;
  static constexpr int IDC_HOTLINE = 1226;

  CDlgSysSetChild(QWidget* parent, kz::settings::CSettingsHost* host);

  // The window's skinned bar, moved with the page's own.
  void SetDialogParam(CSkinScrollBar* partner) { m_partner = partner; }
  // Brings a position into view without telling the window.
  void ScrollTo(int position);
  void ReloadTexts();
  void ReloadValues();
  // A scroll request (SB_* code) as from the page's own bar or the partner.
  void OnVScroll(int code, int thumbPos);
  // One wheel notch; delta as the wheel message carries it.
  void OnWheel(int delta);
  void ShowOwnScrollBar(bool show);

  int GetScrollPos() const { return m_pos; }
  int GetScrollMax() const { return m_max; }
  int GetScrollPage() const { return m_page; }
  QWidget* Control(int id) const;
  CKzPngButton* Button(int id) const;
  CComboBoxXP* Combo(int id) const;
  QScrollBar* OwnBar() const { return m_bar; }
  // Marks the colour button of the colour stored in Client.ini; its row or -1.
  int MarkStoredColour();
  bool IsColourChosen() const { return m_bColourChosen != 0; }

  // The folder browser; tests answer it. The chooser calls done with the
  // chosen folder, or an empty text when cancelled.
  using FolderChooser = std::function<void(QWidget* owner, std::function<void(const QString&)> done)>;
  static void SetFolderChooser(FolderChooser chooser);

  // Commands, as the controls run them.
  void OnChangeFolder(bool record);
  void ApplyFolder(bool record, const QString& path);
  void OnOpenFolder(bool record);
  void OnShowNames();
  void OnColour(int control);
  void OnScreenModeChanged(int row);
  void OnHdEncode();
  void OnDocFollow();
  void OnVoiceIncentive();
  void OnLanguageChanged(int row);

 protected:
  void paintEvent(QPaintEvent*) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void Build();
  void LayOut();
  void SetCaptions();
  void FillScreenModes();
  // Writes a position to both bars and moves the content; true when it changed.
  bool MoveTo(int position);
  void SyncBars();
  void NavSync();
  CKzPngButton* MakeButton(int id);
  CKzPngButton* MakeCheck(int id);
  CTransparentStatic* MakeLabel(int id, bool header);
  void SetChecked(int id, int on);
  int IsChecked(int id) const;

  kz::settings::CSettingsHost* m_host;
  QWidget* m_content = nullptr;
  QScrollBar* m_bar = nullptr;
  QPointer<CSkinScrollBar> m_partner;
  std::map<int, QWidget*> m_controls;
  CEditXP* m_editRecord = nullptr;
  CEditXP* m_editPhoto = nullptr;
  CComboBoxXP* m_comboScreen = nullptr;
  CComboBoxXP* m_comboLanguage = nullptr;
  int m_pos = 0;
  int m_max = 0;
  int m_page = 0;
  int m_bColourChosen = 0;
  bool m_bFilling = false;
};
