/*
 * Keeps the login page's values in one section of an ini file. A password goes through Remember,
 * which puts it in the desktop's secret store and returns an id, or seals it with a key file;
 * Restore tells the two forms apart by their prefix. Post and LoadLater move this work to a single
 * worker thread, because the desktop store may be slow to answer, and its jobs run one after
 * another in the order they were started.
 */
#include "app/LoginStore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QPointer>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QThreadPool>
#include <algorithm>

#include "app/SecretService.h"
#include "platform/core/Log.h"
#include "platform/core/Profile.h"

namespace kz::app {

namespace {

const QString kSection = QStringLiteral("login");
// This name and the next serve both as ini keys and as entry names in the desktop store. Changing
// one would leave the values already stored under it unfound.
const QString kPasswordKey = QStringLiteral("Password");
const QString kMeetingPasswordKey = QStringLiteral("confpwd");
// The stored forms: sealed with the key file, or an item of the desktop store.
const QByteArray kPrefix = QByteArrayLiteral("kf1:");
const QString kSecretPrefix = QStringLiteral("ss1:");
constexpr int kIdBytes = 16;
// Stored values are read up to this length (a sealed 18-character password of
// three-byte characters needs about 120).
constexpr int kStoredCapacity = 512;
constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 16;
constexpr int kTagBytes = 16;
// Passwords from this length on are not remembered.
constexpr int kRememberLimit = 32;
// Stored names keep at most this many characters.
constexpr int kNameKeep = 63;

// Qt takes the message first and the key second, the reverse of this helper's order.
QByteArray Mac(const QByteArray& key, const QByteArray& data) {
  return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}

// HMAC-SHA256 in counter mode as the key stream.
QByteArray Stream(const QByteArray& key, const QByteArray& nonce, int length) {
  // Each block is the 32-byte HMAC of "enc", the nonce and the block number; the number makes the
  // blocks differ. For 40 bytes, two blocks are made and the 64 bytes are cut to 40.
  QByteArray out;
  for (quint32 block = 0; out.size() < length; ++block) {
    QByteArray input = QByteArrayLiteral("enc") + nonce;
    input.append(reinterpret_cast<const char*>(&block), sizeof block);
    out += Mac(key, input);
  }
  out.truncate(length);
  return out;
}

// The stream must be at least as long as the data. Applying the same stream twice gives the data
// back, so Seal and Open share this function.
QByteArray Xor(QByteArray data, const QByteArray& stream) {
  for (int i = 0; i < data.size(); ++i) data[i] = static_cast<char>(data[i] ^ stream[i]);
  return data;
}

// The generator fills whole 32-bit words, so n must be a multiple of 4; the sizes used here are 16
// and 32.
QByteArray RandomBytes(int n) {
  QByteArray out(n, Qt::Uninitialized);
  QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(out.data()),
                                       reinterpret_cast<quint32*>(out.data() + n));
  return out;
}

// Accepts just what Remember writes: 16 bytes as 32 lower-case hex digits.
bool IsItemId(const QString& id) {
  if (id.size() != 2 * kIdBytes) return false;
  return std::all_of(id.begin(), id.end(), [](QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
  });
}

QString Label(const QString& entry) {
  return entry == kPasswordKey ? QStringLiteral("KZClient login password")
                               : QStringLiteral("KZClient meeting password");
}

// The one worker of remembered logins. It belongs to the application, so at
// program end the jobs still queued (a save after the last login) finish;
// a desktop store that does not answer in time is given up.
class LoginWorker : public QObject {
 public:
  // One thread keeps the jobs in order, so a load started after a save reads what that save wrote.
  LoginWorker() : QObject(QCoreApplication::instance()) { m_pool.setMaxThreadCount(1); }
  ~LoginWorker() override {
    if (!m_pool.waitForDone(5000)) {
      LOG_WARN("the desktop secret store does not answer; remembered logins are left as they are");
      secret::CancelAll();
      // This wait has no limit and relies on CancelAll to end a blocked call. A running load still
      // holds a pointer to this object, so it must not go earlier.
      m_pool.waitForDone();
    }
  }
  void Start(std::function<void()> job) { m_pool.start(std::move(job)); }

 private:
  QThreadPool m_pool;
};

}  // namespace

CLoginStore::CLoginStore(QString ini, QString keyFile, Secrets secrets)
    : m_ini(std::move(ini)), m_keyFile(std::move(keyFile)), m_secrets(secrets) {}

namespace {
// Made on the GUI thread by the first job.
LoginWorker* Worker() {
  // The pointer turns null when the application deletes the worker, so a later call does not use a
  // dead object.
  static QPointer<LoginWorker> worker;
  if (!worker) worker = new LoginWorker;
  return worker;
}
}  // namespace

// Without an application object nothing would own the worker, so the job runs in place and is
// finished on return.
void CLoginStore::Post(std::function<void()> job) {
  if (QCoreApplication::instance() == nullptr) {
    job();
    return;
  }
  Worker()->Start(std::move(job));
}

void CLoginStore::LoadLater(QObject* context, std::function<void(const Values&)> done) const {
  QPointer<QObject> guard(context);
  if (QCoreApplication::instance() == nullptr) {
    if (guard) done(Load(true));
    return;
  }
  // The answer goes through the worker object: it lives on the GUI thread
  // until its jobs are done, and the guard is looked at only there.
  LoginWorker* worker = Worker();
  // The job takes a copy of the store, so the caller's own may go while the job is still queued.
  // When context has gone by the time the answer arrives, done is not called.
  worker->Start([store = *this, guard, done = std::move(done), worker] {
    const Values values = store.Load(true);
    QMetaObject::invokeMethod(worker, [guard, done, values] {
      if (guard) done(values);
    }, Qt::QueuedConnection);
  });
}

// Items in the desktop store are filed under the ini's absolute path, which keeps the passwords of
// different ini files apart.
QString CLoginStore::Profile() const {
  return QFileInfo(m_ini).absoluteFilePath();
}

// Returns the 32-byte key, or nothing on failure. Only Seal asks for a new key; Open passes false,
// since a fresh key could not read an older value.
QByteArray CLoginStore::Key(bool create) const {
  QFile f(m_keyFile);
  if (f.open(QIODevice::ReadOnly)) {
    // One byte more than the key is asked for, so that a file that is too long shows: it yields 33
    // bytes and fails the size check.
    const QByteArray key = f.read(kKeyBytes + 1);
    if (key.size() == kKeyBytes) return key;
    LOG_WARN("login key file has the wrong size; remembered passwords cannot be read");
    if (!create) return {};
  }
  if (!create) return {};
  const QByteArray key = RandomBytes(kKeyBytes);
  // The key is written to a temporary file that replaces the real one only on commit, so a failed
  // write leaves the old file as it was. The permissions are narrowed before the key bytes go in.
  QSaveFile out(m_keyFile);
  if (!out.open(QIODevice::WriteOnly) ||
      !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || out.write(key) != kKeyBytes ||
      !out.commit()) {
    LOG_WARN("cannot write the login key file; the password is not remembered");
    return {};
  }
  return key;
}

// The result is the prefix followed by the base64 of nonce, cipher and tag. A password of 10 ASCII
// characters gives 16 + 10 + 16 = 42 bytes, 56 base64 characters and 60 with the prefix. An empty
// result means that nothing is remembered.
QString CLoginStore::Seal(const QString& password) const {
  if (password.isEmpty()) return {};
  const QByteArray key = Key(true);
  if (key.isEmpty()) return {};
  // A new nonce for each call gives each password its own key stream; reusing one would let two
  // stored values be compared.
  const QByteArray nonce = RandomBytes(kNonceBytes);
  const QByteArray plain = password.toUtf8();
  const QByteArray cipher = Xor(plain, Stream(key, nonce, plain.size()));
  // The tag covers the nonce as well as the cipher, and "mac" here against "enc" in Stream keeps
  // the two uses of the one key apart. Open must build it in the same way.
  const QByteArray tag = Mac(key, QByteArrayLiteral("mac") + nonce + cipher).left(kTagBytes);
  return QString::fromLatin1(kPrefix + (nonce + cipher + tag).toBase64());
}

QString CLoginStore::Open(const QString& stored) const {
  const QByteArray text = stored.toLatin1();
  if (!text.startsWith(kPrefix)) return {};
  const QByteArray blob = QByteArray::fromBase64(text.mid(kPrefix.size()));
  // Anything shorter than 32 bytes cannot hold both nonce and tag, and the length of the cipher
  // below would come out negative.
  if (blob.size() < kNonceBytes + kTagBytes) return {};
  const QByteArray key = Key(false);
  if (key.isEmpty()) return {};
  const QByteArray nonce = blob.left(kNonceBytes);
  const QByteArray cipher = blob.mid(kNonceBytes, blob.size() - kNonceBytes - kTagBytes);
  const QByteArray tag = blob.right(kTagBytes);
  // Checked before decoding, because a wrong key or a changed value would otherwise come out as a
  // garbled password.
  if (Mac(key, QByteArrayLiteral("mac") + nonce + cipher).left(kTagBytes) != tag) {
    LOG_WARN("a remembered password does not match this user's key; it is not restored");
    return {};
  }
  return QString::fromUtf8(Xor(cipher, Stream(key, nonce, cipher.size())));
}

// Returns the text to write to the ini. Empty means not remembered, and writing it replaces what
// the ini held before.
QString CLoginStore::Remember(const QString& entry, const QString& password, bool remember) const {
  const bool desktop = m_secrets == Secrets::DesktopFirst && secret::ServiceRuns();
  // One item per entry: what the desktop store held for it before goes.
  if (desktop) secret::Clear({Profile(), entry, {}});
  // Stands after the Clear, so that turning remembering off also removes the item in the desktop
  // store. A password of 31 characters is kept, one of 32 is not.
  if (!remember || password.isEmpty() || password.size() >= kRememberLimit) return {};
  if (desktop) {
    // The ini gets only this random id; the password itself stays in the desktop store. Each save
    // makes a new id.
    const QString id = QString::fromLatin1(RandomBytes(kIdBytes).toHex());
    if (secret::Store({Profile(), entry, id}, Label(entry), password)) return kSecretPrefix + id;
    LOG_WARN("the desktop secret store refused the password; the key file keeps it");
  }
  return Seal(password);
}

QString CLoginStore::Restore(const QString& entry, const QString& stored) const {
  if (stored.isEmpty()) return {};
  if (stored.startsWith(QString::fromLatin1(kPrefix))) return Open(stored);
  if (stored.startsWith(kSecretPrefix)) {
    // Only the client's store reaches into the desktop store.
    const QString id = stored.mid(kSecretPrefix.size());
    // The id comes from a file that can be edited, so only one of the form Remember writes is
    // passed on to the lookup.
    if (m_secrets != Secrets::DesktopFirst || !IsItemId(id)) return {};
    if (!secret::ServiceRuns()) {
      LOG_INFO("a remembered password is in the desktop secret store, which does not run");
      return {};
    }
    // An item that is not found gives an empty password, the same as one that was not remembered.
    return secret::Lookup({Profile(), entry, id}).value_or(QString());
  }
  LOG_WARN("a remembered password is kept in a form this version does not read");
  return {};
}

// Without withPasswords neither the key file nor the desktop store is touched, so this form does
// not wait for either.
CLoginStore::Values CLoginStore::Load(bool withPasswords) const {
  using namespace kz::profile;
  Values v;
  v.remember = ReadInt(m_ini, kSection, QStringLiteral("ReservePWS"), 0);
  v.autoLogin = ReadInt(m_ini, kSection, QStringLiteral("AutoLogin"), 0);
  v.user = ReadString(m_ini, kSection, QStringLiteral("User"), {}, 128);
  v.nickname = ReadString(m_ini, kSection, QStringLiteral("NickName"), {}, 128);
  v.meetingNumber = ReadInt(m_ini, kSection, QStringLiteral("confID"), 0);
  const QString password = ReadString(m_ini, kSection, kPasswordKey, {}, kStoredCapacity);
  const QString meetingPassword = ReadString(m_ini, kSection, kMeetingPasswordKey, {}, kStoredCapacity);
  // Looks only at whether something is stored, so it can be true while both passwords come back
  // empty, for instance when the desktop store does not run.
  v.passwordKept = !password.isEmpty() || !meetingPassword.isEmpty();
  if (withPasswords) {
    v.password = Restore(kPasswordKey, password);
    v.meetingPassword = Restore(kMeetingPasswordKey, meetingPassword);
  }
  return v;
}

void CLoginStore::SaveLogin(const QString& user, const QString& password, bool remember) const {
  using namespace kz::profile;
  WriteString(m_ini, kSection, QStringLiteral("User"), user.left(kNameKeep));
  // With remember off this writes an empty value over the old password, while the user name above
  // is kept either way.
  WriteString(m_ini, kSection, kPasswordKey, Remember(kPasswordKey, password, remember));
  WriteString(m_ini, kSection, QStringLiteral("ReservePWS"), remember ? QStringLiteral("1") : QStringLiteral("0"));
}

// Does not write ReservePWS: remember decides here only about the meeting password, and the flag
// that Load reads is the one SaveLogin wrote.
void CLoginStore::SaveJoin(const QString& nickname, const QString& meetingPassword, const QString& number,
                           bool remember) const {
  using namespace kz::profile;
  WriteString(m_ini, kSection, QStringLiteral("NickName"), nickname.left(kNameKeep));
  WriteString(m_ini, kSection, kMeetingPasswordKey, Remember(kMeetingPasswordKey, meetingPassword, remember));
  WriteString(m_ini, kSection, QStringLiteral("confID"), number.trimmed());
}

void CLoginStore::SaveAutoLogin(bool on) const {
  kz::profile::WriteString(m_ini, kSection, QStringLiteral("AutoLogin"),
                           on ? QStringLiteral("1") : QStringLiteral("0"));
}

}  // namespace kz::app
