#include "import/match/PeopleMatch.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>

#include "import/match/PairScore.h"

namespace importing::match {
namespace {

// How far a sure pair must stand above every other candidate of either of
// its people to be fixed in a pass.
constexpr int kSureMargin = 10;

// People are compared within blocks of the same surname and first given
// name. A block this small or smaller compares every pair; a larger one (a
// "Jean MARTIN" of a big tree) only pairs whose years are near, and pairs
// without years only through relatives already paired.
constexpr std::size_t kWholeBlock = 4096;
constexpr int kNearYears = 25;

struct Candidate {
  int o = 0, d = 0;
  Comparison records;  // fixed
  int score = 0;       // records and relatives, at most 100
  unsigned evidence = 0;
  bool ruledOut = false;
};

class Matcher {
 public:
  Matcher(const FolderFacts& origin, const FolderFacts& destination)
      : origin_(origin),
        destination_(destination),
        byOrigin_(origin_.size()),
        byDestination_(destination_.size()) {}

  std::vector<PersonPair> run(const std::vector<std::pair<int, int>>& certain) {
    std::vector<PersonPair> pairs;
    for (const auto& [originKey, destinationKey] : certain) {
      const std::optional<std::size_t> o = origin_.facts.indexOf(originKey);
      const std::optional<std::size_t> d =
          destination_.facts.indexOf(destinationKey);
      if (!o || !d || !origin_.open(*o) || !destination_.open(*d)) continue;
      fix(static_cast<int>(*o), static_cast<int>(*d));
      certain_.emplace_back(static_cast<int>(*o), static_cast<int>(*d));
    }
    findCandidates();
    for (const auto& [o, d] : certain_) addRelativesOf(o, d);
    while (fixSurePairs()) {
    }
    const std::vector<int> toCheck = chooseToCheck();

    for (const auto& [o, d] : certain_)
      pairs.push_back(pairOf(o, d, Confidence::Certain));
    for (const auto& [o, d] : sure_)
      pairs.push_back(pairOf(o, d, Confidence::Sure));
    for (const int id : toCheck)
      pairs.push_back(
          pairOf(candidates_[id].o, candidates_[id].d, Confidence::ToCheck));
    const auto rank = [](const PersonPair& p) {
      const int order = p.confidence == Confidence::ToCheck ? 0
                        : p.confidence == Confidence::Sure  ? 1
                                                            : 2;
      return std::tuple(order, p.score, p.origin, p.destination);
    };
    std::sort(pairs.begin(), pairs.end(),
              [&rank](const PersonPair& a, const PersonPair& b) {
                return rank(a) < rank(b);
              });
    return pairs;
  }

 private:
  // Scored again once every pass is over: a sure pair gains the children
  // and spouses paired after it.
  PersonPair pairOf(int o, int d, Confidence confidence) const {
    const Comparison records = compareRecords(origin_, o, destination_, d);
    const Comparison relatives = compareRelatives(origin_, o, destination_, d);
    PersonPair pair;
    pair.origin = origin_.person(o).key;
    pair.destination = destination_.person(d).key;
    pair.score = confidence == Confidence::Certain
                     ? 100
                     : std::min(100, records.points + relatives.points);
    pair.confidence = confidence;
    pair.checked = confidence != Confidence::ToCheck;
    pair.evidence = evidenceWords(records.evidence | relatives.evidence);
    return pair;
  }

  void fix(int o, int d) {
    origin_.matched[o] = d;
    destination_.matched[d] = o;
  }

  // A candidate unless the records rule the pair out or it is one already.
  void consider(int o, int d) {
    if (!origin_.open(o) || !destination_.open(d)) return;
    for (const int id : byOrigin_[o])
      if (candidates_[id].d == d) return;
    const Comparison records = compareRecords(origin_, o, destination_, d);
    if (records.ruledOut) return;
    const int id = static_cast<int>(candidates_.size());
    candidates_.push_back({o, d, records, 0, 0, false});
    byOrigin_[o].push_back(id);
    byDestination_[d].push_back(id);
    alive_.push_back(id);
  }

  static std::string blockOf(const Side& side, int i) {
    if (side.surname[i].empty()) return {};
    const std::string_view given(side.given[i]);
    return side.surname[i] + '\x1f' +
           std::string(given.substr(0, given.find(' ')));
  }

  void findCandidates() {
    using Entry = std::pair<std::string, int>;
    const auto blocks = [](const Side& side) {
      std::vector<Entry> entries;
      entries.reserve(side.size());
      for (int i = 0; i < static_cast<int>(side.size()); ++i)
        if (side.open(i)) {
          std::string block = blockOf(side, i);
          if (!block.empty()) entries.emplace_back(std::move(block), i);
        }
      std::sort(entries.begin(), entries.end());
      return entries;
    };
    const std::vector<Entry> o = blocks(origin_), d = blocks(destination_);
    std::size_t i = 0, j = 0;
    while (i < o.size() && j < d.size()) {
      if (o[i].first < d[j].first) {
        ++i;
      } else if (d[j].first < o[i].first) {
        ++j;
      } else {
        std::size_t iEnd = i, jEnd = j;
        while (iEnd < o.size() && o[iEnd].first == o[i].first) ++iEnd;
        while (jEnd < d.size() && d[jEnd].first == d[j].first) ++jEnd;
        std::vector<int> a, b;
        for (std::size_t k = i; k < iEnd; ++k) a.push_back(o[k].second);
        for (std::size_t k = j; k < jEnd; ++k) b.push_back(d[k].second);
        compareBlock(a, b);
        i = iEnd;
        j = jEnd;
      }
    }
  }

  void compareBlock(const std::vector<int>& a, const std::vector<int>& b) {
    if (a.size() * b.size() <= kWholeBlock) {
      for (const int o : a)
        for (const int d : b) consider(o, d);
      return;
    }
    // Pairs whose births, or deaths, are near: both sides sorted by year,
    // a window slid along.
    for (const bool birth : {true, false}) {
      const auto dated = [birth](const Side& side,
                                 const std::vector<int>& people) {
        std::vector<std::pair<int, int>> years;  // year, position
        for (const int i : people) {
          const std::optional<WrittenDate> date =
              dateOf(birth ? side.person(i).birth : side.person(i).death);
          if (date) years.emplace_back(date->earliest, i);
        }
        std::sort(years.begin(), years.end());
        return years;
      };
      const auto x = dated(origin_, a), y = dated(destination_, b);
      std::size_t from = 0;
      for (const auto& [year, o] : x) {
        while (from < y.size() && y[from].first < year - kNearYears) ++from;
        for (std::size_t k = from;
             k < y.size() && y[k].first <= year + kNearYears; ++k)
          consider(o, y[k].second);
      }
    }
  }

  // The relatives of a pair just fixed become candidates of each other,
  // even where their block was too large to compare them all.
  void addRelativesOf(int o, int d) {
    const auto both = [this](int x, int y) {
      if (x != kNone && y != kNone) consider(x, y);
    };
    both(origin_.father[o], destination_.father[d]);
    both(origin_.mother[o], destination_.mother[d]);
    for (const int x : origin_.spouses[o])
      for (const int y : destination_.spouses[d]) both(x, y);
    for (const int x : origin_.children[o])
      for (const int y : destination_.children[d]) both(x, y);
  }

  void score(Candidate& c) const {
    const Comparison relatives =
        compareRelatives(origin_, c.o, destination_, c.d);
    c.ruledOut = relatives.ruledOut;
    c.score = std::min(100, c.records.points + relatives.points);
    c.evidence = c.records.evidence | relatives.evidence;
  }

  // Scores the candidates still open and keeps, per person, its best and
  // second best score and which candidate is the best.
  void scoreAlive() {
    std::erase_if(alive_, [this](int id) {
      return !origin_.open(candidates_[id].o) ||
             !destination_.open(candidates_[id].d);
    });
    for (const int id : alive_) score(candidates_[id]);
    bestO_.assign(origin_.size(), {});
    bestD_.assign(destination_.size(), {});
    for (const int id : alive_) {
      const Candidate& c = candidates_[id];
      if (c.ruledOut) continue;
      bestO_[c.o].offer(id, c.score);
      bestD_[c.d].offer(id, c.score);
    }
  }

  // One pass: fixes every sure pair that stands clear of the other
  // candidates of both its people. False when it fixed none.
  bool fixSurePairs() {
    scoreAlive();
    std::vector<int> fixed;
    for (const int id : alive_) {
      const Candidate& c = candidates_[id];
      if (c.ruledOut || c.score < kSureScore) continue;
      if (bestO_[c.o].clearly(id, kSureMargin) &&
          bestD_[c.d].clearly(id, kSureMargin))
        fixed.push_back(id);
    }
    // Two pairs of one pass may contradict each other (a husband and a
    // wife each paired into another couple): the surer is fixed first and
    // the other must still agree with it.
    std::sort(fixed.begin(), fixed.end(), [this](int a, int b) {
      return std::tuple(-candidates_[a].score, candidates_[a].o) <
             std::tuple(-candidates_[b].score, candidates_[b].o);
    });
    std::erase_if(fixed, [this](int id) {
      const Candidate& c = candidates_[id];
      if (compareRelatives(origin_, c.o, destination_, c.d).ruledOut)
        return true;
      fix(c.o, c.d);
      sure_.emplace_back(c.o, c.d);
      return false;
    });
    for (const int id : fixed)
      addRelativesOf(candidates_[id].o, candidates_[id].d);
    return !fixed.empty();
  }

  // What is left above the lower threshold, best first: a pair whose
  // people have another candidate of the same score is ambiguous and
  // offers neither, and a pair that only names support is offered only
  // when nobody else is in view.
  std::vector<int> chooseToCheck() {
    scoreAlive();
    std::vector<int> order;
    for (const int id : alive_)
      if (!candidates_[id].ruledOut && candidates_[id].score >= kToCheckScore)
        order.push_back(id);
    std::sort(order.begin(), order.end(), [this](int a, int b) {
      const Candidate &x = candidates_[a], &y = candidates_[b];
      return std::tuple(-x.score, origin_.person(x.o).key,
                        destination_.person(x.d).key) <
             std::tuple(-y.score, origin_.person(y.o).key,
                        destination_.person(y.d).key);
    });
    std::vector<bool> closedO(origin_.size()), closedD(destination_.size());
    std::vector<int> chosen;
    const auto others = [this](const std::vector<int>& ids, int self,
                               const std::vector<bool>& closedO,
                               const std::vector<bool>& closedD) {
      std::vector<int> found;
      for (const int id : ids) {
        const Candidate& c = candidates_[id];
        if (id != self && !c.ruledOut && !closedO[c.o] && !closedD[c.d] &&
            origin_.open(c.o) && destination_.open(c.d))
          found.push_back(id);
      }
      return found;
    };
    for (const int id : order) {
      const Candidate& c = candidates_[id];
      if (closedO[c.o] || closedD[c.d]) continue;
      std::vector<int> rivals = others(byOrigin_[c.o], id, closedO, closedD);
      const std::vector<int> more =
          others(byDestination_[c.d], id, closedO, closedD);
      rivals.insert(rivals.end(), more.begin(), more.end());
      const bool tied = std::any_of(rivals.begin(), rivals.end(), [&](int r) {
        return candidates_[r].score >= c.score;
      });
      const bool onlyNames = namesOnly(c.evidence);
      const bool refused =
          tied ||
          (onlyNames && (!rivals.empty() || (origin_.namesake[c.o] &&
                                             destination_.namesake[c.d])));
      if (tied)
        for (const int r : rivals) {
          if (candidates_[r].score < c.score) continue;
          closedO[candidates_[r].o] = true;
          closedD[candidates_[r].d] = true;
        }
      closedO[c.o] = true;
      closedD[c.d] = true;
      if (!refused) chosen.push_back(id);
    }
    return chosen;
  }

  // The best and second best score of a person's candidates.
  struct Best {
    int id = kNone;
    int score = -1;
    int second = -1;
    void offer(int candidate, int s) {
      if (s > score) {
        second = score;
        score = s;
        id = candidate;
      } else if (s > second) {
        second = s;
      }
    }
    bool clearly(int candidate, int margin) const {
      return id == candidate && second <= score - margin;
    }
  };

  Side origin_, destination_;
  std::vector<Candidate> candidates_;
  std::vector<std::vector<int>> byOrigin_, byDestination_;
  std::vector<int> alive_;  // candidates whose two people may still be open
  std::vector<Best> bestO_, bestD_;
  std::vector<std::pair<int, int>> certain_, sure_;  // positions
};

}  // namespace

std::vector<PersonPair> matchPeople(
    const FolderFacts& origin, const FolderFacts& destination,
    const std::vector<std::pair<int, int>>& certain) {
  return Matcher(origin, destination).run(certain);
}

}  // namespace importing::match
