#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

// The main window: a Login strip until the user signs in, then the menu of the two lists.
class TfrmMenuMirtolo final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmMenuMirtolo)

public:
    explicit TfrmMenuMirtolo(QWidget* parent = nullptr);
    ~TfrmMenuMirtolo() override;

    QFrame* PanelLogin;
    QPushButton* ButtonLogin;
    QLabel* Label1;
    QFrame* PanelMenu;
    QLabel* Label2;
    QPushButton* ButtonUnitatiAlocate;
    QPushButton* ButtonUnitatiNealocate;

    void FormCreate();
    void ButtonLoginClick();
    void ButtonUnitatiAlocateClick();
    void ButtonUnitatiNealocateClick();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOutPanels();
};

extern TfrmMenuMirtolo* frmMenuMirtolo;
