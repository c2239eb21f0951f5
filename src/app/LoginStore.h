// Remembered logins in Client.ini [login]: the last account, nickname and
// meeting number, and on request the passwords. A remembered password is
// sealed with a random key of this user (a 0600 file in the data folder) and
// authenticated, so the INI file never holds it in a readable or reversible
// form, and a value that was changed or sealed under another key restores
// nothing.
#pragma once

#include <QByteArray>
#include <QString>

namespace kz::app {

class CLoginStore {
 public:
  struct Values {
    int remember = 0;   // ReservePWS
    int autoLogin = 0;  // AutoLogin
    QString user;
    QString password;
    QString nickname;
    QString meetingPassword;
    int meetingNumber = 0;  // confID
  };

  // ini: Client.ini; keyFile: where the sealing key lives (made on first use).
  CLoginStore(QString ini, QString keyFile);

  Values Load() const;
  // After a successful account login.
  void SaveLogin(const QString& user, const QString& password, bool remember) const;
  // After a successful join from the meeting-number tab.
  void SaveJoin(const QString& nickname, const QString& meetingPassword, const QString& number,
                bool remember) const;
  void SaveAutoLogin(bool on) const;

  // The stored form of a password and back; empty on any failure.
  QString Seal(const QString& password) const;
  QString Open(const QString& stored) const;

 private:
  QByteArray Key(bool create) const;

  QString m_ini;
  QString m_keyFile;
};

}  // namespace kz::app
