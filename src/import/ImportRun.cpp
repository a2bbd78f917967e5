#include "import/ImportRun.h"

namespace importing {

void ButtonImporterClick(Workspace& ws) { ws.report.messageBox("TODO"); }

}  // namespace importing
