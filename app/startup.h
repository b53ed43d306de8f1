#pragma once

#include <memory>

class TfrmMenuMirtolo;
class TfrmLogin;
class TdmCon;
class TfrmUnitatiAlocate;
class TfrmUnitatiNealocate;
struct Settings;

// The program's windows and data module, created once, in this order, and alive until the
// main window closes. Nothing connects while they are created.
class Startup {
public:
    explicit Startup(const Settings& settings);
    ~Startup();
    Startup(const Startup&) = delete;
    Startup& operator=(const Startup&) = delete;

    TfrmMenuMirtolo& mainWindow() const { return *m_menu; }

private:
    std::unique_ptr<TfrmMenuMirtolo> m_menu;
    TfrmLogin* m_login; // owned by the main window
    std::unique_ptr<TdmCon> m_dm;
    TfrmUnitatiAlocate* m_allocated;   // owned by the main window
    TfrmUnitatiNealocate* m_available; // owned by the main window
};
