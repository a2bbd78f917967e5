/*
 * Runs actions of the Firebird services manager on a database: backup, restore, full shutdown and
 * return to normal. Each public function only fills a start block, and runService() does the rest:
 * it attaches, starts the action, then queries until the server reports the end, passing lines on
 * as they come. The calls block for the whole action, since errors of the action itself surface
 * while querying.
 */
#include "database/Service.h"

#include <vector>

#include "database/FirebirdApi.h"
#include "database/Text.h"

namespace database {

using Firebird::FbException;

namespace {

// Answers carry 2-byte lengths: a buffer of 64 KB or more wraps them.
constexpr unsigned kReceiveBufferSize = 32 * 1024;

// Lengths come low byte first whatever the machine's own order: the bytes 2C 01 give 0x2C + 0x100
// = 300.
unsigned readLength(const unsigned char* p) {
  return static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8);
}

// Attaches to the services manager, starts the action and hands every
// progress line to onLine until the server reports the end.
void runService(const ServiceTarget& target, fb::ParameterBlock& start,
                const ProgressLine& onLine, const Credentials& credentials) {
  fb::ParameterBlock attach(Firebird::IXpbBuilder::SPB_ATTACH);
  attach.text(isc_spb_user_name, credentials.user)
      .text(isc_spb_password, credentials.password)
      .tag(isc_spb_utf8_filename);
  // A server named "db1" gives "db1:service_mgr"; the bare name stays on the local access.
  const std::string manager =
      target.tcp ? target.server + ":service_mgr" : "service_mgr";
  fb::Status* st = fb::status();
  try {
    fb::Handle<Firebird::IService> service;
    {
      // The names travel in the start block; progress comes in any locale.
      const fb::Utf8FileNames utf8;
      service.reset(fb::provider()->attachServiceManager(
          st, manager.c_str(), attach.length(), attach.buffer()));
      service->start(st, start.length(), start.buffer());
    }

    // The operation's own errors (a wrong path...) come out of query().
    const unsigned char items[] = {isc_info_svc_line};
    std::vector<unsigned char> answer(kReceiveBufferSize);
    bool finished = false;
    // An answer may hold no line at all, so only a zero-length line ends the loop, not an empty
    // pass.
    while (!finished) {
      service->query(st, 0, nullptr, sizeof items, items,
                     static_cast<unsigned>(answer.size()), answer.data());
      const unsigned char* p = answer.data();
      const unsigned char* const end = p + answer.size();
      while (p < end && *p != isc_info_end) {
        const unsigned char item = *p++;
        if (item == isc_info_svc_line) {
          if (end - p < 2) break;
          const unsigned length = readLength(p);
          p += 2;
          if (length == 0) {
            finished = true;
            break;
          }
          // Shutdown and bringing online pass no callback; their answers are still read through,
          // as this is how the end or a failure is learnt.
          if (onLine)
            onLine(displayable(
                std::string(reinterpret_cast<const char*>(p), length)));
          p += length;
        } else if (item == isc_info_truncated ||
                   item == isc_info_data_not_ready ||
                   item == isc_info_svc_timeout) {
          // None of these means the end: finished stays false and the service is queried again.
          continue;
        } else {
          break;
        }
      }
    }
    // A successful detach already releases the interface, so the handle must forget it or it would
    // be released twice. If detach() throws, the handle still owns it.
    service->detach(st);
    service.forget();
  } catch (const FbException& e) {
    fb::raise(e);
  }
}

}  // namespace

void runBackup(const ServiceTarget& target, const ProgressLine& onLine,
               const Credentials& credentials) {
  fb::ParameterBlock start(Firebird::IXpbBuilder::SPB_START);
  // The action tag goes first, because it decides how the arguments after it are read.
  start.tag(isc_action_svc_backup)
      .text(isc_spb_dbname, target.databasePath)
      .text(isc_spb_bkp_file, target.backupFile)
      .tag(isc_spb_verbose);
  runService(target, start, onLine, credentials);
}

void runRestore(const ServiceTarget& target, const ProgressLine& onLine,
                const Credentials& credentials) {
  // Replace mode overwrites an existing database at databasePath.
  fb::ParameterBlock start(Firebird::IXpbBuilder::SPB_START);
  start.tag(isc_action_svc_restore)
      .text(isc_spb_bkp_file, target.backupFile)
      .text(isc_spb_dbname, target.databasePath)
      .integer(isc_spb_options, isc_spb_res_replace)
      .tag(isc_spb_verbose);
  runService(target, start, onLine, credentials);
}

}  // namespace database

namespace database {

void shutDown(const ServiceTarget& target, const Credentials& credentials) {
  fb::ParameterBlock start(Firebird::IXpbBuilder::SPB_START);
  start.tag(isc_action_svc_properties)
      .text(isc_spb_dbname, target.databasePath)
      .byte(isc_spb_prp_shutdown_mode, isc_spb_prp_sm_full)
      // Waits no time at all for attachments to end: any open one refuses.
      .integer(isc_spb_prp_attachments_shutdown, 0);
  runService(target, start, nullptr, credentials);
}

// Undoes shutDown() by setting the normal mode through the same properties action.
void bringOnline(const ServiceTarget& target, const Credentials& credentials) {
  fb::ParameterBlock start(Firebird::IXpbBuilder::SPB_START);
  start.tag(isc_action_svc_properties)
      .text(isc_spb_dbname, target.databasePath)
      .byte(isc_spb_prp_online_mode, isc_spb_prp_sm_normal);
  runService(target, start, nullptr, credentials);
}

}  // namespace database
