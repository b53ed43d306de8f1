#pragma once

#include "data/pg_query.h"
#include "signin/login_store.h"

#include <QDialog>

#include <memory>

class BackgroundTask;
class QLabel;
class QLineEdit;
class QPushButton;
class TdmCon;

// The login dialog: company, user name and password; runs the sign-in checks and closes
// with OK when they pass. The checks run beside the window thread: meanwhile the dialog shows
// that it works and takes no input, and its close box cancels the attempt.
class TfrmLogin final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmLogin)

public:
    explicit TfrmLogin(QWidget* parent = nullptr);
    ~TfrmLogin() override;

    // The registry query runs on the data module's registry connection; the data module is
    // created after this dialog, so the link is made once it exists.
    void bindDataModule(TdmCon& dm);

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QPushButton* Button1;
    std::unique_ptr<PgQuery> dsTivMobil;
    // The remembered company and user name, bound to Edit1 and Edit2.
    LoginStore dsLogin;

    void FormShow();
    void Button1Click();

    // A sign-in attempt is running; cancelSignIn() ends it within about a second.
    bool signingIn() const;
    void cancelSignIn();
    void reject() override;

    // The remembered sign-in file's path, computed afresh at each load and save.
    static QString rememberedFilePath();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layOut();
    void setWorking(bool working);
    void signInEnded();

    bool m_shownOnce = false;
    BackgroundTask* m_signIn;
    bool m_rejectWhenDone = false;
};

extern TfrmLogin* frmLogin;
