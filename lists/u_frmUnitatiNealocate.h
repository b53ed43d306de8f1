#pragma once

#include "lists/list_window.h"

// Units received, still with a balance, and allocated to no partner.
class TfrmUnitatiNealocate final : public ListWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmUnitatiNealocate)

public:
    explicit TfrmUnitatiNealocate(QWidget* parent = nullptr);
    ~TfrmUnitatiNealocate() override;

    void bindDataModule(TdmCon& dm);
    PgQuery* dsNealocate() const { return query(); }

    // Closing forgets the last exported file.
    void FormClose();

    static QString sql();
    static std::vector<BoundColumn> boundColumns();

protected:
    void closeEvent(QCloseEvent* event) override;
};

extern TfrmUnitatiNealocate* frmUnitatiNealocate;
