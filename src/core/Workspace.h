#pragma once

#include <string>

#include "core/ReportingMeans.h"
#include "core/SideView.h"
#include "database/Connection.h"
#include "database/Query.h"

enum class SideKind { Origin, Destination };

// One side of the window as the commands see it: its connection (with its one
// transaction), its grid query, its folder-key variable and its view.
struct Side {
  Side(SideKind kind, std::string& folderKey, SideView& view)
      : kind(kind), gridQuery(connection), folderKey(folderKey), view(view) {
    gridQuery.add("select CLE_FICHE AS NIP,");
    gridQuery.add("NOM,PRENOM");
    gridQuery.add("from individu ");
    gridQuery.add("where KLE_DOSSIER = :dossier");
    gridQuery.add("order by CLE_FICHE");
  }
  Side(const Side&) = delete;
  Side& operator=(const Side&) = delete;

  const SideKind kind;
  database::Connection connection;  // ZConnectionSource / ZConnectionCible
  database::Query gridQuery;        // ZQIndividuSource / ZQIndividuCible
  std::string& folderKey;           // DossierSource / DossierCible
  SideView& view;
};

// Everything a command works on: both sides, the reporting means, the
// progress memo of the optimisation, and the user's data folder, where the
// records of the import runs are kept.
struct Workspace {
  Side& origin;
  Side& destination;
  ReportingMeans& report;
  ProgressMemo& memo;
  std::string dataFolder = {};
};
