#include "signin/u_frmLogin.h"

#include "data/app_error.h"
#include "data/background_task.h"
#include "data/file_paths.h"
#include "data/u_dmCon.h"
#include "platform/platform.h"
#include "shell/fonts.h"
#include "shell/shell.h"
#include "signin/sign_in.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QShowEvent>

#include <initializer_list>
#include <utility>

TfrmLogin* frmLogin = nullptr;

namespace {

template <class W>
W* place(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

std::vector<BoundColumn> registryColumns() {
    return {boundColumn("nume_firma", ColumnKind::Text, 200), boundColumn("ip", ColumnKind::Memo),
            boundColumn("port", ColumnKind::Integer),         boundColumn("db_name", ColumnKind::Memo),
            boundColumn("activ", ColumnKind::Boolean),        boundColumn("m_site", ColumnKind::Boolean)};
}

// Shows each password character as "*" whatever the style would draw.
class AsteriskEchoStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

TfrmLogin::TfrmLogin(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("frmLogin"));
    setFont(windowsFont(QStringLiteral("Tahoma"), 11));
    resize(353, 158);
    layOut();
    m_signIn = new BackgroundTask(this);
    connect(m_signIn, &BackgroundTask::finished, this, &TfrmLogin::signInEnded);
    frmLogin = this;
}

TfrmLogin::~TfrmLogin() {
    // The attempt reads the registry query held here: it ends first.
    m_signIn->cancel();
    m_signIn->wait();
    if (frmLogin == this)
        frmLogin = nullptr;
}

void TfrmLogin::layOut() {
    const QFont labelFont = windowsFont(QStringLiteral("Tahoma"), 12);
    Label1 = place<QLabel>(this, "Label1", 16, 24, 50, 14);
    Label2 = place<QLabel>(this, "Label2", 16, 56, 55, 14);
    Label3 = place<QLabel>(this, "Label3", 16, 88, 51, 14);
    Label1->setText(QStringLiteral("Company"));
    Label2->setText(QStringLiteral("UserName"));
    Label3->setText(QStringLiteral("Password"));
    for (QLabel* label : {Label1, Label2, Label3}) {
        label->setFont(labelFont);
        growToText(label);
    }

    Edit1 = place<QLineEdit>(this, "Edit1", 77, 22, 268, 21);
    Edit2 = place<QLineEdit>(this, "Edit2", 77, 54, 268, 21);
    Edit3 = place<QLineEdit>(this, "Edit3", 77, 86, 268, 21);
    Edit3->setEchoMode(QLineEdit::Password);
    auto* echoStyle = new AsteriskEchoStyle;
    echoStyle->setParent(Edit3);
    Edit3->setStyle(echoStyle);
    // the remembered columns hold 200 characters: the edits show no more than is kept
    Edit1->setMaxLength(200);
    Edit2->setMaxLength(200);
    // typing, not the load filling the edits, is what changes the remembered record
    connect(Edit1, &QLineEdit::textEdited, this, [this](const QString& text) {
        guarded([&] { dsLogin.fieldEdited(LoginField::Company, text); });
    });
    connect(Edit2, &QLineEdit::textEdited, this, [this](const QString& text) {
        guarded([&] { dsLogin.fieldEdited(LoginField::Username, text); });
    });
    Label1->setBuddy(Edit1);
    Label2->setBuddy(Edit2);
    Label3->setBuddy(Edit3);

    Button1 = place<QPushButton>(this, "Button1", 77, 120, 75, 30);
    Button1->setText(QStringLiteral("Login"));
    Button1->setDefault(true);

    setTabOrder(Edit3, Edit1);
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Button1);
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
}

void TfrmLogin::bindDataModule(TdmCon& dm) {
    dsTivMobil = std::make_unique<PgQuery>(QStringLiteral("dsTivMobil"), dm.conTivMob,
                                           QStringLiteral("select *\n"
                                                          "from m_firma\n"
                                                          "where nume_firma = :pNumeFirma\n"
                                                          ";"),
                                           registryColumns());
}

QString TfrmLogin::rememberedFilePath() {
    const QString base = QFileInfo(fromPath(platform::roamingAppDataFolder())).filePath();
    if (base.isEmpty())
        return QStringLiteral("Mirtolo.json");
    // A new account on a POSIX desktop may not have its configuration folder yet, where the
    // roaming folder on Windows always exists; it is the user's own folder, so make it.
    QDir().mkpath(base);
    return QDir(base).filePath(QStringLiteral("Mirtolo.json"));
}

void TfrmLogin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    if (!m_shownOnce) {
        m_shownOnce = true;
        Edit3->setFocus(Qt::OtherFocusReason);
    }
    guarded([this] { FormShow(); });
}

void TfrmLogin::keyPressEvent(QKeyEvent* event) {
    // The dialog ends with Cancel only through its close box: Esc would drop a company and
    // user typed but not yet saved.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmLogin::FormShow() {
    const QString path = rememberedFilePath();
    if (QFileInfo::exists(path)) {
        dsLogin.load(path); // a failure leaves the table closed; the dialog opens all the same
        Edit1->setText(dsLogin.company());
        Edit2->setText(dsLogin.username());
    }
    dsLogin.open();
}

void TfrmLogin::Button1Click() {
    if (m_signIn->running())
        return;
    dsLogin.save(rememberedFilePath());
    if (!dmCon || !dsTivMobil)
        throw AppError(QStringLiteral("The data module is not available"));
    m_signIn->start([dm = dmCon, registry = dsTivMobil.get(), key = applicationTitle(),
                     company = Edit1->text(), user = Edit2->text(), password = Edit3->text()] {
        SignInSequence(*dm, *registry, key).run(company, user, password);
    });
    setWorking(true);
}

bool TfrmLogin::signingIn() const {
    return m_signIn->running();
}

void TfrmLogin::cancelSignIn() {
    m_signIn->cancel();
}

void TfrmLogin::setWorking(bool working) {
    for (QWidget* w : std::initializer_list<QWidget*>{Edit1, Edit2, Edit3, Button1})
        w->setEnabled(!working);
    if (working)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

// The close box while the checks run cancels them; the dialog ends with Cancel once they
// have stopped (their closing step included).
void TfrmLogin::reject() {
    if (m_signIn->running()) {
        m_rejectWhenDone = true;
        m_signIn->cancel();
        return;
    }
    QDialog::reject();
}

void TfrmLogin::signInEnded() {
    setWorking(false);
    if (std::exchange(m_rejectWhenDone, false) || m_signIn->cancelled()) {
        // Cancelled, even if the checks had passed by then: nobody is signed in.
        if (dmCon) {
            dmCon->glUser.clear();
            dmCon->glUserPass.clear();
            dmCon->glDataBase.clear();
            dmCon->glUserRol.clear();
        }
        QDialog::reject();
        return;
    }
    if (!guarded([this] { m_signIn->rethrowFailure(); }))
        return;
    Edit3->clear();
    accept();
}
