/*
 * Finds which people of the origin folder may already be in the destination folder and puts the
 * proposed pairs before the user. findPeopleThere first probes the destination for anyone at all,
 * then reads both folders at once, gathers pairs recorded by earlier runs and hands everything to
 * match::matchPeople. Its result carries the facts of both sides as well as the pairs, because
 * reviewPeople needs those facts to describe each person. What comes out of the review is a plain
 * list of origin and destination keys.
 */
#include "import/run/PeopleThere.h"

#include <string>

#include "core/HeldMeans.h"
#include "core/OffThread.h"
#include "database/Error.h"
#include "database/Query.h"
#include "database/Text.h"
#include "import/record/RunMarkers.h"
#include "import/record/RunRecord.h"
#include "import/takeback/RecordedRun.h"

namespace importing {
namespace {

// The people earlier runs of this origin folder copied into the destination
// folder, or linked there, by their records and the database.
std::vector<std::pair<int, int>> certainPairs(database::Connection& destination,
                                              int folder,
                                              const std::string& origin,
                                              int originFolder,
                                              const RecordFolder& records) {
  std::vector<std::pair<int, int>> pairs;
  for (const RunMarker& run : runsInFolder(destination, folder)) {
    // A run counts only when it finished and came from the same folder of the same database. Both
    // database names go through databaseIdentity, the caller having already done so for origin, so
    // a raw name must not be passed in its place.
    if (!run.finished || run.originFolder != std::to_string(originFolder) ||
        databaseIdentity(run.originDatabase) != origin)
      continue;
    const auto people = recordedPeople(destination, folder, run, records);
    pairs.insert(pairs.end(), people.begin(), people.end());
  }
  return pairs;
}

std::string confidenceText(match::Confidence confidence) {
  switch (confidence) {
    case match::Confidence::Certain:
      return "certaine";
    case match::Confidence::Sure:
      return "sûre";
    case match::Confidence::ToCheck:
      // ToCheck leaves the switch for the final return, which also gives a value outside the
      // enumeration the cautious wording.
      break;
  }
  return "à vérifier";
}

}  // namespace

BothSides readingBothSides(Workspace& ws) {
  // The returned function holds ws by reference, so the workspace must outlive it. The two
  // callbacks overlap in time: each should keep to its own connection and write nothing the other
  // touches.
  return [&ws](const std::function<void()>& onOrigin,
               const std::function<void()>& onDestination) {
    Worker origin(ws.origin.connection, onOrigin);
    whileWindowWaits(ws.report, ws.destination.connection, onDestination);
    origin.wait(ws.report);
  };
}

std::size_t PeopleThere::sure() const {
  std::size_t n = 0;
  for (const match::PersonPair& pair : pairs)
    if (pair.confidence != match::Confidence::ToCheck) ++n;
  return n;
}

PeopleThere findPeopleThere(Workspace& ws) {
  Hourglass hourglass(ws.report);
  PeopleThere there;
  std::vector<std::pair<int, int>> certain;
  const int folder = ws.destination.folder.key();
  const std::string origin =
      databaseIdentity(ws.origin.connection.databaseName());
  const int originFolder = ws.origin.folder.key();
  const RecordFolder records = scanRecordFolder(recordFolder(ws.dataFolder));
  database::Connection& destination = ws.destination.connection;
  // No one can be there twice in a folder that holds no one.
  bool anyone = false;
  whileWindowWaits(ws.report, destination, [&] {
    // The folder as it is now, others' commits included.
    destination.commit();
    database::Query query(destination);
    query.setText("select first 1 1 from INDIVIDU where KLE_DOSSIER=" +
                  std::to_string(folder));
    query.open();
    anyone = !query.eof();
    query.close();
  });
  if (!anyone) return {};
  const int originKey = ws.origin.folder.key();
  database::Connection& originSide = ws.origin.connection;
  // No lock is needed: one side fills there.origin, the other there.destination and certain. The
  // recorded pairs are looked up on the destination side because they query that same connection,
  // and matching waits until both reads are over.
  readingBothSides(ws)(
      [&] { there.origin = match::readFolderFacts(originSide, originKey); },
      [&] {
        there.destination = match::readFolderFacts(destination, folder);
        if (!there.destination.people().empty())
          certain =
              certainPairs(destination, folder, origin, originFolder, records);
      });
  if (there.destination.people().empty()) return {};
  there.pairs = match::matchPeople(there.origin, there.destination, certain);
  return there;
}

PeopleThere peopleThereIfReadable(Workspace& ws) {
  try {
    return findPeopleThere(ws);
  } catch (const database::ConnectionLost&) {
    throw;
  } catch (const database::Error&) {
    return {};
  }
}

std::optional<std::vector<std::pair<int, int>>> reviewPeople(
    Workspace& ws, const PeopleThere& there) {
  std::vector<ReportingMeans::PairToReview> lines;
  for (const match::PersonPair& pair : there.pairs) {
    ReportingMeans::PairToReview line;
    line.origin = pair.origin;
    line.destination = pair.destination;
    line.score = pair.score;
    line.confidence = confidenceText(pair.confidence);
    line.checked = pair.checked;
    line.originText = match::personText(there.origin, pair.origin);
    line.destinationText =
        match::personText(there.destination, pair.destination);
    for (const std::string& word : pair.evidence)
      line.evidence += (line.evidence.empty() ? "" : ", ") + word;
    lines.push_back(std::move(line));
  }
  const std::optional<std::vector<bool>> checked =
      ws.report.reviewPairs(kReviewCaption, kReviewIntro, lines);
  // Cancelling gives nullopt, whereas accepting with every box cleared gives an empty list;
  // callers must keep the two apart.
  if (!checked) return std::nullopt;
  std::vector<std::pair<int, int>> people;
  // Answers are matched to lines by position, so lines must keep the order shown. With three lines
  // and answers true, false, the first pair is kept and the third, unanswered, counts as
  // unchecked.
  for (std::size_t i = 0; i < lines.size() && i < checked->size(); ++i)
    if ((*checked)[i])
      people.emplace_back(lines[i].origin, lines[i].destination);
  return people;
}

}  // namespace importing
