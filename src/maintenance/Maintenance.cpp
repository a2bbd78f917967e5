#include "maintenance/Maintenance.h"

namespace maintenance {

void MenuItem1Click(Workspace& ws) { ws.report.messageBox("TODO"); }
void MenuItem2Click(Workspace& ws) { ws.report.messageBox("TODO"); }
void MenuItem3Click(Workspace& ws) { ws.report.messageBox("TODO"); }
void MenuItem4Click(Workspace& ws) { ws.report.messageBox("TODO"); }
void MenuItemVideBaseClick(Workspace& ws) { ws.report.messageBox("TODO"); }
void MenuItemOptimiseBaseClick(Workspace& ws) { ws.report.messageBox("TODO"); }

}  // namespace maintenance
