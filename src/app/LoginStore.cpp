#include "app/LoginStore.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSaveFile>

#include "platform/core/Log.h"
#include "platform/core/Profile.h"

namespace kz::app {

namespace {

const QString kSection = QStringLiteral("login");
const QByteArray kPrefix = QByteArrayLiteral("v1:");
constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 16;
constexpr int kTagBytes = 16;
// Passwords from this length on are not remembered.
constexpr int kRememberLimit = 32;
// Stored names keep at most this many characters.
constexpr int kNameKeep = 63;

QByteArray Mac(const QByteArray& key, const QByteArray& data) {
  return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}

// HMAC-SHA256 in counter mode as the key stream.
QByteArray Stream(const QByteArray& key, const QByteArray& nonce, int length) {
  QByteArray out;
  for (quint32 block = 0; out.size() < length; ++block) {
    QByteArray input = QByteArrayLiteral("enc") + nonce;
    input.append(reinterpret_cast<const char*>(&block), sizeof block);
    out += Mac(key, input);
  }
  out.truncate(length);
  return out;
}

QByteArray Xor(QByteArray data, const QByteArray& stream) {
  for (int i = 0; i < data.size(); ++i) data[i] = static_cast<char>(data[i] ^ stream[i]);
  return data;
}

}  // namespace

CLoginStore::CLoginStore(QString ini, QString keyFile) : m_ini(std::move(ini)), m_keyFile(std::move(keyFile)) {}

QByteArray CLoginStore::Key(bool create) const {
  QFile f(m_keyFile);
  if (f.open(QIODevice::ReadOnly)) {
    const QByteArray key = f.read(kKeyBytes + 1);
    if (key.size() == kKeyBytes) return key;
    LOG_WARN("login key file has the wrong size; remembered passwords cannot be read");
    if (!create) return {};
  }
  if (!create) return {};
  QByteArray key(kKeyBytes, Qt::Uninitialized);
  QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(key.data()),
                                       reinterpret_cast<quint32*>(key.data() + kKeyBytes));
  QSaveFile out(m_keyFile);
  if (!out.open(QIODevice::WriteOnly) ||
      !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || out.write(key) != kKeyBytes ||
      !out.commit()) {
    LOG_WARN("cannot write the login key file; the password is not remembered");
    return {};
  }
  return key;
}

QString CLoginStore::Seal(const QString& password) const {
  if (password.isEmpty()) return {};
  const QByteArray key = Key(true);
  if (key.isEmpty()) return {};
  QByteArray nonce(kNonceBytes, Qt::Uninitialized);
  QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(nonce.data()),
                                       reinterpret_cast<quint32*>(nonce.data() + kNonceBytes));
  const QByteArray plain = password.toUtf8();
  const QByteArray cipher = Xor(plain, Stream(key, nonce, plain.size()));
  const QByteArray tag = Mac(key, QByteArrayLiteral("mac") + nonce + cipher).left(kTagBytes);
  return QString::fromLatin1(kPrefix + (nonce + cipher + tag).toBase64());
}

QString CLoginStore::Open(const QString& stored) const {
  const QByteArray text = stored.toLatin1();
  if (!text.startsWith(kPrefix)) return {};
  const QByteArray blob = QByteArray::fromBase64(text.mid(kPrefix.size()));
  if (blob.size() < kNonceBytes + kTagBytes) return {};
  const QByteArray key = Key(false);
  if (key.isEmpty()) return {};
  const QByteArray nonce = blob.left(kNonceBytes);
  const QByteArray cipher = blob.mid(kNonceBytes, blob.size() - kNonceBytes - kTagBytes);
  const QByteArray tag = blob.right(kTagBytes);
  if (Mac(key, QByteArrayLiteral("mac") + nonce + cipher).left(kTagBytes) != tag) {
    LOG_WARN("a remembered password does not match this user's key; it is not restored");
    return {};
  }
  return QString::fromUtf8(Xor(cipher, Stream(key, nonce, cipher.size())));
}

CLoginStore::Values CLoginStore::Load() const {
  using namespace kz::profile;
  Values v;
  v.remember = ReadInt(m_ini, kSection, QStringLiteral("ReservePWS"), 0);
  v.autoLogin = ReadInt(m_ini, kSection, QStringLiteral("AutoLogin"), 0);
  v.user = ReadString(m_ini, kSection, QStringLiteral("User"), {}, 128);
  v.password = Open(ReadString(m_ini, kSection, QStringLiteral("Password"), {}, 128));
  v.nickname = ReadString(m_ini, kSection, QStringLiteral("NickName"), {}, 128);
  v.meetingPassword = Open(ReadString(m_ini, kSection, QStringLiteral("confpwd"), {}, 128));
  v.meetingNumber = ReadInt(m_ini, kSection, QStringLiteral("confID"), 0);
  return v;
}

void CLoginStore::SaveLogin(const QString& user, const QString& password, bool remember) const {
  using namespace kz::profile;
  WriteString(m_ini, kSection, QStringLiteral("User"), user.left(kNameKeep));
  QString stored;
  if (remember && password.size() < kRememberLimit) stored = Seal(password);
  WriteString(m_ini, kSection, QStringLiteral("Password"), stored);
  WriteString(m_ini, kSection, QStringLiteral("ReservePWS"), remember ? QStringLiteral("1") : QStringLiteral("0"));
}

void CLoginStore::SaveJoin(const QString& nickname, const QString& meetingPassword, const QString& number,
                           bool remember) const {
  using namespace kz::profile;
  WriteString(m_ini, kSection, QStringLiteral("NickName"), nickname.left(kNameKeep));
  QString stored;
  if (remember && meetingPassword.size() < kRememberLimit) stored = Seal(meetingPassword);
  WriteString(m_ini, kSection, QStringLiteral("confpwd"), stored);
  WriteString(m_ini, kSection, QStringLiteral("confID"), number.trimmed());
}

void CLoginStore::SaveAutoLogin(bool on) const {
  kz::profile::WriteString(m_ini, kSection, QStringLiteral("AutoLogin"),
                           on ? QStringLiteral("1") : QStringLiteral("0"));
}

}  // namespace kz::app
