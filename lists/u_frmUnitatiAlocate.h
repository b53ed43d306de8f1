/*
 * Declares the allocated-units list window, which gives ListWindow its own layout, query and bound
 * columns, and the global pointer to the window created last.
 */
#pragma once

#include "lists/list_window.h"

// Units allocated to sales pre-orders.
class TfrmUnitatiAlocate final : public ListWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmUnitatiAlocate)

public:
    explicit TfrmUnitatiAlocate(QWidget* parent = nullptr);
    ~TfrmUnitatiAlocate() override;

    void bindDataModule(TdmCon& dm);
    PgQuery* dsAlocari() const { return query(); }

    static QString sql();
    static std::vector<BoundColumn> boundColumns();
};

extern TfrmUnitatiAlocate* frmUnitatiAlocate;
