// Remembered logins in Client.ini [login]: the last account, nickname and
// meeting number, and on request the passwords. A remembered password is
// kept in the desktop secret store when one runs on the session bus, else
// sealed with a random key of this user (a 0600 file in the data folder) and
// authenticated. Either way the INI file never holds it in a readable or
// reversible form: it holds a versioned reference ("ss1:" and the item's
// random id) or the sealed value ("kf1:..."), so the two are told apart and a
// later form is recognised as one this version cannot read. A value that was
// changed, or sealed under another key, restores nothing.
//
// Asking the desktop store may wait on another process, so everything that
// may touch a password runs on the store's worker thread (Post, LoadLater);
// the GUI thread reads only the names (Load(false)).
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class QObject;

namespace kz::app {

class CLoginStore {
 public:
  // Where remembered passwords go. The client asks the desktop store first;
  // tests and tools keep to the key file, so they never touch a user's keyring.
  enum class Secrets { KeyFileOnly, DesktopFirst };

  struct Values {
    int remember = 0;   // ReservePWS
    int autoLogin = 0;  // AutoLogin
    QString user;
    QString password;
    QString nickname;
    QString meetingPassword;
    int meetingNumber = 0;  // confID
    // A password is remembered (in whatever form), whether or not it was
    // opened: tells the GUI thread whether there is anything to open.
    bool passwordKept = false;
  };

  // ini: Client.ini; keyFile: where the sealing key lives (made on first use).
  CLoginStore(QString ini, QString keyFile, Secrets secrets = Secrets::KeyFileOnly);

  // withPasswords: also open the remembered passwords (not on the GUI thread
  // with DesktopFirst: there the desktop store is not asked).
  Values Load(bool withPasswords = true) const;
  // After a successful account login.
  void SaveLogin(const QString& user, const QString& password, bool remember) const;
  // After a successful join from the meeting-number tab.
  void SaveJoin(const QString& nickname, const QString& meetingPassword, const QString& number,
                bool remember) const;
  void SaveAutoLogin(bool on) const;

  // Runs job on the one worker thread of remembered logins, after the jobs
  // posted before it. Call from the GUI thread.
  static void Post(std::function<void()> job);
  // Load(true) on the worker; done(values) then runs on the GUI thread if
  // context still exists.
  void LoadLater(QObject* context, std::function<void(const Values&)> done) const;

  // The key-file form of a password and back; empty on any failure.
  QString Seal(const QString& password) const;
  QString Open(const QString& stored) const;

 private:
  QByteArray Key(bool create) const;
  // The INI value for one entry ("Password", "confpwd"); drops what the
  // desktop store held for it before.
  QString Remember(const QString& entry, const QString& password, bool remember) const;
  QString Restore(const QString& entry, const QString& stored) const;
  QString Profile() const;

  QString m_ini;
  QString m_keyFile;
  Secrets m_secrets;
};

}  // namespace kz::app
