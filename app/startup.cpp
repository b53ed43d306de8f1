#include "app/startup.h"

#include "app/u_frmMenuMirtolo.h"
#include "data/u_dmCon.h"
#include "lists/u_frmUnitatiAlocate.h"
#include "lists/u_frmUnitatiNealocate.h"
#include "signin/u_frmLogin.h"

Startup::Startup(const Settings& settings)
    : m_menu(std::make_unique<TfrmMenuMirtolo>())
    , m_login(new TfrmLogin(m_menu.get()))
    , m_dm(std::make_unique<TdmCon>(settings))
    , m_allocated(new TfrmUnitatiAlocate(m_menu.get()))
    , m_available(new TfrmUnitatiNealocate(m_menu.get())) {
    // References to the data module are bound once it exists.
    m_login->bindDataModule(*m_dm);
    m_allocated->bindDataModule(*m_dm);
    m_available->bindDataModule(*m_dm);
}

Startup::~Startup() {
    // Quitting: every long task is told to stop at once, so they end together, within about a
    // second; the windows wait for their own as they go, before the data module whose
    // connections their queries use.
    m_login->cancelSignIn();
    m_allocated->cancelWork();
    m_available->cancelWork();
    m_menu.reset();
}
