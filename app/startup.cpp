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
    // The windows go before the data module whose connections their queries use.
    m_menu.reset();
}
