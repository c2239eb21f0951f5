/*
 * Runs the login form: the mode decides which controls are visible, and switching it lays out the
 * same set again. OnLogin and OnJoin follow one path: check the fields, give the record to the
 * controller, lock the controls, then Connect. The answer returns to the GUI thread in
 * OnConnectResult, which clears the busy flag and either asks for the conference list or unlocks
 * the page and offers the settings window. The busy flag stops a second attempt and keeps late
 * passwords out of a running login. Values to remember are captured before the list is requested
 * but stored only after it is accepted.
 */
#include "app/DlgLoginInput.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "app/DlgNetSet.h"
#include "platform/core/Log.h"
#include "platform/core/OutsideText.h"
#include "ui/DlgPopMsg.h"
#include "ui/EditXP.h"
#include "ui/KzPngButton.h"
#include "ui/StaticImage.h"
#include "ui/TransparentStatic.h"
#include "views/EntryViews.h"

using namespace kz::app;

namespace {

// Sizes the default font up or down in pixels, never below 1, since Qt rejects zero and negative
// sizes. A 12 pixel font with -1 becomes 11; a font set in points reports -1 and is returned
// unchanged.
QFont AdjustedFont(int sizeAdd) {
  QFont f = g_fontDefault;
  if (f.pixelSize() > 0) f.setPixelSize(std::max(1, f.pixelSize() + sizeAdd));
  return f;
}

QRect Scaled(const QRect& r) {
  return QRect(ScalePx(r.x()), ScalePx(r.y()), ScalePx(r.width()), ScalePx(r.height()));
}

// With IsSelfLog set, a logo file beside the program comes first; otherwise, or if it cannot be
// loaded, a numbered picture is used. Language 1 selects logo1_e.png or 1006, language 2
// logo1_f.png or 1008, and other values logo1.png or 600.
const QImage* Logo() {
  const int language = g_ConfigManger.GetLanguage();
  if (g_ConfigManger.IsSelfLog() != 0) {
    const char* name = language == 1 ? "logo1_e.png" : language == 2 ? "logo1_f.png" : "logo1.png";
    static QImage self;
    const QString path = QStringLiteral("%1logo/logo%2/%3")
                             .arg(g_ConfigManger.GetExeDir())
                             .arg(g_ConfigManger.GetSkinIndex())
                             .arg(QString::fromLatin1(name));
    if (self.isNull()) self.load(path);
    if (!self.isNull()) return &self;
  }
  return g_ConfigManger.LoadPNG(language == 1 ? 1006 : language == 2 ? 1008 : 600);
}

}  // namespace

CDlgLoginInput::CDlgLoginInput(QWidget* parent, CLoginStore store) : QWidget(parent), m_store(std::move(store)) {
  setFixedSize(ScalePx(kWidth), ScalePx(kHeight));
  m_enterTimer.setSingleShot(true);
  m_enterTimer.setInterval(100);
  connect(&m_enterTimer, &QTimer::timeout, this, [this] {
    // A click on the button may have started a login during the delay; the pending Enter must not
    // start another.
    if (m_bBusy.load() != 0) return;
    // Only account mode logs in; the number modes and the guest mode all join.
    if (m_nMode != LOGIN_MODE_ACCOUNT) {
      OnJoin();
    } else {
      OnLogin();
    }
  });
  // The order matters: LoadSettings writes into the controls, and LayoutControls places what is in
  // the map.
  CreateControls();
  LoadSettings();
  LayoutControls();
  // The focus goes into the account field once the window is up.
  QTimer::singleShot(100, this, [this] {
    // The user may have switched to another mode in the meantime, where this field is hidden and
    // must not take the focus.
    if (auto* e = Edit(IDC_INPUT_ACCOUNT); e && e->isVisible()) e->setFocus();
  });
}

CDlgLoginInput::~CDlgLoginInput() = default;

// Gives null for an unknown id and for a control of another class. Many callers use the result
// unchecked, so CreateControls has to make those ids as edits.
CEditXP* CDlgLoginInput::Edit(int id) const {
  return dynamic_cast<CEditXP*>(Control(id));
}

CKzPngButton* CDlgLoginInput::Button(int id) const {
  return dynamic_cast<CKzPngButton*>(Control(id));
}

// Uses find because operator[] would insert a null entry for an unknown id, which LayoutControls
// would then dereference.
QWidget* CDlgLoginInput::Control(int id) const {
  auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second;
}

void CDlgLoginInput::CreateControls() {
  // Picture number 0 stands for the logo, which is chosen by Logo() instead of by a fixed number.
  auto image = [this](int id, UINT picture) {
    auto* s = new CStaticImage(this);
    s->SetImage(picture ? g_ConfigManger.LoadPNG(picture) : Logo());
    m_controls[id] = s;
  };
  auto edit = [this](int id, int prompt, int maxLength, bool password) {
    auto* e = new CEditXP(this, id);
    e->SetPromptText(GetLangText(prompt));
    // Qt applies this limit to text set by LoadSettings as well as to typing.
    e->setMaxLength(maxLength);
    if (password) e->setEchoMode(QLineEdit::Password);
    e->setFont(g_fontDefault);
    e->SetBorderColor(RGB(255, 255, 255));
    // A line edit sees its keys before the page does, so Enter and Esc can only be caught ahead of
    // it by a filter.
    e->installEventFilter(this);
    m_controls[id] = e;
  };
  image(IDC_INPUT_LOGO, 0);
  image(IDC_INPUT_ACCOUNT_ICON, 608);
  edit(IDC_INPUT_ACCOUNT, 3061, 31, false);
  image(IDC_INPUT_PASSWORD_ICON, 604);
  edit(IDC_INPUT_PASSWORD, 3064, 18, true);
  image(IDC_INPUT_NICK_ICON, 608);
  edit(IDC_INPUT_NICKNAME, 3067, 31, false);
  image(IDC_INPUT_NUMBER_ICON, 588);
  edit(IDC_INPUT_NUMBER, 79, 12, false);
  edit(IDC_INPUT_MEETING_PASSWORD, 3064, 18, true);

  auto* remember = new CKzPngButton(this, IDC_INPUT_REMEMBER);
  remember->LoadImages(584, 584, 584, 584, 582, 582, 582)->SetFillBack(1);
  // The click handler flips the check mark itself, and SaveSettings later reads it to decide
  // whether the login is remembered.
  connect(remember, &QAbstractButton::clicked, this, [remember] { remember->SetChecked(!remember->GetChecked()); });
  m_controls[IDC_INPUT_REMEMBER] = remember;
  auto* rememberLabel = new CTransparentStatic(this, IDC_INPUT_REMEMBER_LABEL);
  rememberLabel->SetWindowText(GetLangText(643));
  rememberLabel->SetAlignLeft();
  m_controls[IDC_INPUT_REMEMBER_LABEL] = rememberLabel;

  const QFont buttonFont = AdjustedFont(3);
  // Returns the new button so that the caller can connect its click in the same statement; the
  // link helper below does likewise.
  auto action = [&](int id, int caption, UINT pressed) {
    auto* b = new CKzPngButton(this, id);
    b->LoadImages(598, pressed, 596, 0, 598);
    b->SetDrawText(1)->SetTextColors(RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255));
    b->SetBtnFont(buttonFont);
    b->SetText(GetLangText(caption));
    m_controls[id] = b;
    return b;
  };
  connect(action(IDC_INPUT_LOGIN, 91, 598), &QAbstractButton::clicked, this, &CDlgLoginInput::OnLogin);
  connect(action(IDC_INPUT_JOIN, 3076, 0), &QAbstractButton::clicked, this, &CDlgLoginInput::OnJoin);

  const QFont linkFont = AdjustedFont(-1);
  auto link = [&](int id, int caption) {
    auto* b = new CKzPngButton(this, id);
    b->SetDrawText(1)->SetTextColors(RGB(110, 111, 111), RGB(66, 143, 239), RGB(110, 111, 111), RGB(110, 111, 111));
    b->SetBkColor(RGB(255, 255, 255));
    b->SetBtnFont(linkFont);
    b->SetText(GetLangText(caption));
    m_controls[id] = b;
    return b;
  };
  connect(link(IDC_INPUT_TRIAL, 34), &QAbstractButton::clicked, this, &CDlgLoginInput::OnFreeTrial);
  auto* back = link(IDC_INPUT_BACK, 3070);
  back->SetTextStyle(1, 0);
  back->SetTextOffset(0, 0);
  connect(back, &QAbstractButton::clicked, this, &CDlgLoginInput::OnBack);
}

void CDlgLoginInput::LoadSettings() {
  // The names now; remembered passwords may come from the desktop secret
  // store, so they are opened on the store's worker and filled in on arrival.
  // Without one the worker is not started.
  const CLoginStore::Values v = m_store.Load(false);
  Button(IDC_INPUT_REMEMBER)->SetChecked(v.remember != 0 ? 1 : 0);
  Edit(IDC_INPUT_ACCOUNT)->setText(v.user);
  Edit(IDC_INPUT_NICKNAME)->setText(v.nickname);
  // Zero means no number is remembered, so the field stays empty and shows its prompt instead of
  // "0".
  if (v.meetingNumber != 0) Edit(IDC_INPUT_NUMBER)->setText(QString::number(v.meetingNumber));
  if (v.passwordKept)
    m_store.LoadLater(this, [this](const CLoginStore::Values& stored) { OnRememberedPasswords(stored); });
}

void CDlgLoginInput::OnRememberedPasswords(const CLoginStore::Values& v) {
  // A password belongs to the name it was saved with; what the user typed
  // meanwhile, or a page already logging in, is left alone.
  if (m_bBusy.load() != 0) return;
  // Fills a password only if one was stored, its field is still empty and the name is unchanged.
  // If "A" was remembered and the user has typed "B" by now, the password of "A" is not put in.
  auto fill = [this](int nameId, const QString& name, int passwordId, const QString& password) {
    CEditXP* field = Edit(passwordId);
    if (password.isEmpty() || !field->text().isEmpty() || Edit(nameId)->text() != name) return;
    field->setText(password);
  };
  fill(IDC_INPUT_ACCOUNT, v.user, IDC_INPUT_PASSWORD, v.password);
  fill(IDC_INPUT_NICKNAME, v.nickname, IDC_INPUT_MEETING_PASSWORD, v.meetingPassword);
}

void CDlgLoginInput::LayoutControls() {
  // The logo keeps its picture size up to 109 x 28.
  if (QWidget* logo = Control(IDC_INPUT_LOGO)) {
    const QImage* img = static_cast<CStaticImage*>(logo)->GetImage();
    // Width and height are limited separately and a small logo is not enlarged: at scale 1, an 80
    // x 40 picture gets an area of 80 x 28.
    const int w = img ? std::min(img->width(), ScalePx(109)) : ScalePx(109);
    const int h = img ? std::min(img->height(), ScalePx(28)) : ScalePx(28);
    logo->setGeometry(ScalePx(13), ScalePx(13), w, h);
    logo->show();
  }
  // This list is the whole truth about a mode: a control without an entry is hidden, one with an
  // entry is moved and shown. Hidden fields keep their text, so switching back and forth loses
  // nothing.
  const auto places = InputLayout(m_nMode, g_ConfigManger.IsSelfLog() != 0);
  for (auto& [id, w] : m_controls) {
    if (id == IDC_INPUT_LOGO) continue;
    // The id is copied under its own name because a structured binding cannot be captured directly
    // before C++20.
    auto it = std::find_if(places.begin(), places.end(), [id = id](const InputPlace& p) { return p.id == id; });
    if (it == places.end()) {
      w->hide();
      continue;
    }
    if (auto* b = dynamic_cast<CKzPngButton*>(w)) {
      b->MoveWindow(Scaled(it->rect));
    } else {
      w->setGeometry(Scaled(it->rect));
    }
    w->show();
  }
  // Done after the loop, because hiding a control that has the focus makes Qt pass the focus on to
  // another one.
  if (QWidget* focus = Control(InputFocus(m_nMode))) focus->setFocus();
  if (m_modeListener) m_modeListener(m_nMode);
  // The background depends on the mode, so the page must be repainted even if no control moved.
  update();
}

void CDlgLoginInput::OnNumberTab() {
  m_nMode = LOGIN_MODE_NUMBER_TAB;
  LayoutControls();
}

// Serves both the window's account tab and the page's own back link.
void CDlgLoginInput::OnBack() {
  m_nMode = LOGIN_MODE_ACCOUNT;
  LayoutControls();
}

void CDlgLoginInput::OnFreeTrial() {
  m_nMode = LOGIN_MODE_TRIAL;
  LayoutControls();
}

void CDlgLoginInput::StartEnterTimer() {
  // Starting a running timer restarts it, so repeated Enter presses within 100 ms lead to one
  // action.
  m_enterTimer.start();
}

LoginFields CDlgLoginInput::Fields() const {
  LoginFields f;
  // A pasted name may carry control characters; they never reach the servers.
  f.account = kz::StripControlChars(Edit(IDC_INPUT_ACCOUNT)->text());
  // Passwords are taken exactly as typed, since removing characters would change them.
  f.password = Edit(IDC_INPUT_PASSWORD)->text();
  f.nickname = kz::StripControlChars(Edit(IDC_INPUT_NICKNAME)->text());
  f.number = Edit(IDC_INPUT_NUMBER)->text();
  f.meetingPassword = Edit(IDC_INPUT_MEETING_PASSWORD)->text();
  return f;
}

// Without a source or a settings window the list is empty, and the checks in OnLogin and OnJoin
// get to see that.
QString CDlgLoginInput::ServerList() const {
  CDlgNetSet* netSet = m_netSet ? m_netSet() : nullptr;
  return netSet ? netSet->GetServerList() : QString();
}

QScreen* CDlgLoginInput::NearestScreen() const {
  QScreen* s = screen();
  return s ? s : QGuiApplication::primaryScreen();
}

// Returns at once; the answer arrives through onClosed, possibly after the page is gone, so a
// callback that touches the page must guard it. The box has no parent and deletes itself when
// closed.
void CDlgLoginInput::ShowBox(int textId, int type, std::function<void(int)> onClosed) {
  if (m_box) {
    m_box(textId, type, std::move(onClosed));
    return;
  }
  auto* box = new CDlgPopMsg(GetLangText(1), GetLangText(textId), 0, type, nullptr, true);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::ApplicationModal);
  connect(box, &QDialog::finished, box, [onClosed = std::move(onClosed)](int result) {
    if (onClosed) onClosed(result);
  });
  box->open();
}

void CDlgLoginInput::DeleteUpdateFiles(const QString& dataDir) {
  // Only the per-user data folder: the program folder belongs to the package.
  for (const char* name : {"Update/Language.dll", "Update/upgrade.exe", "Update/Skins.dll"}) {
    // A file that does not exist just makes remove return false, which is ignored.
    QFile::remove(QDir(dataDir).filePath(QString::fromLatin1(name)));
  }
}

void CDlgLoginInput::OnLogin() {
  if (m_bBusy.load() != 0) return;
  DeleteUpdateFiles(g_ConfigManger.GetDataSaveDir());
  // Read once, so that the list that was checked is also the one used to connect.
  const QString servers = ServerList();
  const LoginCheck check = CheckAccountLogin(Fields(), servers);
  if (!check.ok) {
    // A refused check changes no state: the focus goes to the field at fault, the box explains it,
    // and the controls stay usable.
    if (QWidget* w = Control(check.focusId)) w->setFocus();
    ShowBox(check.textId, 0);
    return;
  }
  // The controller needs the record before Connect, because a successful answer leads straight on
  // to the conference list.
  if (m_pHandler) m_pHandler->SetParam(0, check.record, QString());
  EnableLoginControls(false);
  Connect(servers);
}

void CDlgLoginInput::OnJoin() {
  if (m_bBusy.load() != 0) return;
  const QString servers = ServerList();
  LoginFields fields = Fields();
  const LoginCheck check = CheckJoin(fields, m_nMode, servers);
  // Shows the number as it stands after the check, even when the check fails. An empty one leaves
  // the field untouched.
  if (m_nMode != LOGIN_MODE_TRIAL && !fields.number.isEmpty()) Edit(IDC_INPUT_NUMBER)->setText(fields.number);
  if (!check.ok) {
    if (QWidget* w = Control(check.focusId)) w->setFocus();
    ShowBox(check.textId, 0);
    return;
  }
  if (m_pHandler) m_pHandler->SetParam(0, check.record, QString());
  EnableJoinControls(false);
  Connect(servers);
}

// Expects a checked record and locked controls. The busy flag and wait cursor set here are undone
// in OnConnectResult, so each path must end there while the page exists.
void CDlgLoginInput::Connect(const QString& servers) {
  m_bBusy.store(1);
  setCursor(Qt::WaitCursor);
  if (m_pHandler) m_pHandler->SetMonitor(NearestScreen());
  if (!m_pHandler) {
    LOG_WARN("<连接DS服务器失败>");
    // The failure is queued, not called directly, so that it arrives after OnLogin or OnJoin has
    // returned, just like a real answer.
    QMetaObject::invokeMethod(this, [this] { OnConnectResult(0); }, Qt::QueuedConnection);
    return;
  }
  // The controller's worker connects; its answer reaches this page only while
  // the page exists.
  QPointer<CDlgLoginInput> self(this);
  m_pHandler->ConnectDataServerAsync(servers, m_nPort, [self](int result) {
    if (result != 1) LOG_WARN("<连接DS服务器失败>");
    // Through the application object: the guard is looked at on the GUI
    // thread only, where the page is destroyed.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [self, result] {
      if (self) self->OnConnectResult(result);
    }, Qt::QueuedConnection);
  });
}

void CDlgLoginInput::OnConnectResult(int result) {
  m_bBusy.store(0);
  unsetCursor();
  if (result == 1) {
    // Remembered only once the servers took the login: a mistyped account
    // never replaces the remembered one. The fields are read now; the page
    // may be gone when the answer comes.
    std::function<void()> save = SaveSettings();
    if (!m_pHandler) return;
    QPointer<CDlgLoginInput> self(this);
    // The callback holds the save function by value and the page only through the guard. Accepted
    // values are therefore stored even if the page is gone, while a refusal unlocks only a page
    // that still exists.
    m_pHandler->ShowConfListDlg([self, save = std::move(save)](int ok) {
      if (ok != 0) {
        save();
        return;
      }
      if (self) self->EnableFields(true);
    });
    return;
  }
  // Unlocked before the box opens, so the user can try again whatever the answer is. OK leads to
  // the settings window, where the servers can be changed.
  EnableFields(true);
  QPointer<CDlgLoginInput> self(this);
  ShowBox(1864, 12, [self](int answer) {
    if (!self || answer != IDOK || !self->m_netSet) return;
    if (CDlgNetSet* netSet = self->m_netSet()) netSet->ShowOnMonitor(self->NearestScreen());
  });
}

// Works in two steps: the fields are copied now, and the returned function posts the write to the
// store's worker when called. It holds copies only and so may outlive the page.
std::function<void()> CDlgLoginInput::SaveSettings() const {
  const LoginFields f = Fields();
  const bool remember = Button(IDC_INPUT_REMEMBER)->GetChecked() != 0;
  // Saving may ask the desktop secret store: the worker does it, in order
  // with the loads.
  if (m_nMode == LOGIN_MODE_ACCOUNT) {
    return [store = m_store, f, remember] {
      CLoginStore::Post([store, f, remember] { store.SaveLogin(f.account, f.password, remember); });
    };
  }
  if (m_nMode == LOGIN_MODE_NUMBER_TAB) {
    return [store = m_store, f, remember] {
      CLoginStore::Post(
          [store, f, remember] { store.SaveJoin(f.nickname, f.meetingPassword, f.number, remember); });
    };
  }
  // Other modes remember nothing, but still return a callable function so that the caller need not
  // test it.
  return [] {};
}

void CDlgLoginInput::EnableFields(bool enable) {
  if (m_nMode == LOGIN_MODE_ACCOUNT) {
    EnableLoginControls(enable);
  } else {
    EnableJoinControls(enable);
  }
}

// While locked, the button shows text 991; unlocking restores 91, the caption given in
// CreateControls, so the two places must agree.
void CDlgLoginInput::EnableLoginControls(bool enable) {
  Edit(IDC_INPUT_ACCOUNT)->SetCopyOnly(!enable);
  Edit(IDC_INPUT_PASSWORD)->SetCopyOnly(!enable);
  Button(IDC_INPUT_LOGIN)->Enable(enable);
  Button(IDC_INPUT_TRIAL)->Enable(enable);
  Button(IDC_INPUT_LOGIN)->SetText(GetLangText(enable ? 91 : 991));
}

void CDlgLoginInput::EnableJoinControls(bool enable) {
  Edit(IDC_INPUT_NICKNAME)->SetCopyOnly(!enable);
  Edit(IDC_INPUT_NUMBER)->SetCopyOnly(!enable);
  Button(IDC_INPUT_JOIN)->Enable(enable);
  Button(IDC_INPUT_BACK)->Enable(enable);
  // Text 3076 must match the caption given in CreateControls, since unlocking puts it back.
  Button(IDC_INPUT_JOIN)->SetText(GetLangText(enable ? 3076 : 994));
}

void CDlgLoginInput::paintEvent(QPaintEvent*) {
  // Index into kBackgrounds: both number modes share 914, the guest mode takes 912, and account
  // mode takes 594.
  const int index = (m_nMode == LOGIN_MODE_NUMBER || m_nMode == LOGIN_MODE_NUMBER_TAB) ? 1
                    : m_nMode == LOGIN_MODE_TRIAL                                      ? 2
                                                                                       : 0;
  // Each mode's background is decoded when that mode is first painted.
  static constexpr UINT kBackgrounds[] = {594, 914, 912};
  const QImage* bg = g_ConfigManger.LoadPNG(kBackgrounds[index]);
  QPainter p(this);
  if (bg == nullptr || bg->isNull()) {
    p.fillRect(rect(), Qt::white);
    return;
  }
  // Measured in the picture's own pixels, so it is not scaled: the part used starts 10 pixels in
  // from the left and top and is 302 x 290.
  const QRect source(10, 10, kWidth, kHeight);
  if (source.size() == size()) {
    // Unscaled: copied as it is (see CDlgLogin::paintEvent).
    p.drawImage(QPoint(0, 0), *bg, source);
    return;
  }
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(rect(), *bg, source);
}

bool CDlgLoginInput::eventFilter(QObject* obj, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      StartEnterTimer();
      // Returning true ends the key press here; otherwise the field would handle Enter as well.
      return true;
    }
    // Esc does nothing in the page's fields; a blank is typed like any other
    // character (a nickname may have two words).
    if (k->key() == Qt::Key_Escape) return true;
  }
  return QWidget::eventFilter(obj, e);
}

// Gets the keys that no field has taken, for instance when a button has the focus.
void CDlgLoginInput::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    StartEnterTimer();
    return;
  }
  // Returning without ignore() leaves the event accepted, so it does not travel on to the login
  // window.
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Space) return;
  QWidget::keyPressEvent(e);
}
