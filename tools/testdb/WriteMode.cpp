// The one database property the connection layer does not offer: forced
// writes. Test databases turn them off so that building them does not wait on
// the disk at every page write.

#include <firebird/Interface.h>

#include <string>

#include "TestDatabase.h"
#include "database/Error.h"
#include "database/Settings.h"

namespace testdb {

void setForcedWrites(const std::string& path, bool on) {
  using namespace Firebird;
  IMaster* master = fb_get_master_interface();
  IUtil* util = master->getUtilInterface();
  ThrowStatusWrapper status(master->getStatus());
  IProvider* provider = master->getDispatcher();
  IXpbBuilder* dpb = nullptr;
  try {
    database::Credentials credentials = database::credentialsFromSettings();
    dpb = util->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertTag(&status, isc_dpb_utf8_filename);
    dpb->insertString(&status, isc_dpb_user_name, credentials.user.c_str());
    dpb->insertString(&status, isc_dpb_password, credentials.password.c_str());
    dpb->insertInt(&status, isc_dpb_force_write, on ? 1 : 0);
    IAttachment* attachment = provider->attachDatabase(
        &status, path.c_str(), dpb->getBufferLength(&status),
        dpb->getBuffer(&status));
    attachment->detach(&status);
  } catch (const FbException& e) {
    char text[1024];
    util->formatStatus(text, sizeof text, e.getStatus());
    if (dpb) dpb->dispose();
    provider->release();
    status.dispose();
    throw database::Error(text);
  }
  dpb->dispose();
  provider->release();
  status.dispose();
}

}  // namespace testdb
