#pragma once
// The real core behind a real `serve` on loopback, with the seeded people
// in two departments: Ana (assignee-1) leads Carla (assignee-2) in d1,
// Bruno (assignee-3) is alone in d2. Tests call it as the page does and
// read the database itself after each answer.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "server/serve/core_backend.hh"
#include "server/http_service.hh"
#include "server_fakes.hh"
#include "support/app_fixture.hh"
#include "support/two_departments.hh"

namespace tidemarrow::server::testing {

class CoreServiceTest : public ::testing::Test {
 protected:
  // `extra_sql` runs after the departments are set up.
  void start_service(const std::string& extra_sql) {
    {
      db::DbState::Lock held = app_.core().db().lock();
      ASSERT_TRUE(held.conn().execute_batch(std::string(tidemarrow::testing::kTwoDepartmentsSql) + extra_sql).ok());
    }
    ServeOptions options;
    options.port = 0;
    options.data_dir = (app_.dir() / "service").string();
    options.threads = 2;
    Result<std::unique_ptr<HttpService>> started = HttpService::start(options, backend_over(app_.core()));
    ASSERT_TRUE(started.ok()) << started.error_text();
    service_ = std::move(started).value();
  }

  Answer call(const std::string& name, const nlohmann::json& body, const std::string& token) {
    httplib::Client c("127.0.0.1", service_->port());
    c.set_read_timeout(30, 0);
    return invoke(c, name, body.dump(), token);
  }
  std::string sign_in(const std::string& login) {
    const Answer a =
        call("auth_login", {{"login", login}, {"password", tidemarrow::testing::kTestInitialPassword}}, "");
    EXPECT_EQ(a.status, 200) << a.body.dump();
    return a.session_token;
  }

  // The first column of the first row of `sql`, "(none)" without a row.
  std::string stored_text(const std::string& sql) {
    db::DbState::Lock held = app_.core().db().lock();
    auto value = held.conn().query_optional(sql, [](const db::Statement& row) { return row.text(0); });
    EXPECT_TRUE(value.ok());
    return value.ok() && value.value() ? *value.value() : std::string("(none)");
  }

  // Every stored slot and comment, the feed's items and the write stamp,
  // as one text.
  std::string stored() {
    return stored_text(
        "SELECT (SELECT COALESCE(group_concat(d, '|'), '') FROM (SELECT id || ',' || assignee_id || ',' ||"
        " row_id || ',' || title || ',' || start_at || ',' || end_at || ',' || sort_order AS d FROM slots"
        " ORDER BY id)) || '#' || (SELECT COALESCE(group_concat(d, '|'), '') FROM (SELECT id || ',' || slot_id"
        " || ',' || author_id || ',' || body || ',' || created_at || ',' || author_name AS d FROM comments"
        " ORDER BY id)) || '#' || (SELECT COUNT(*) FROM updates) || '#' ||"
        " COALESCE((SELECT value FROM meta WHERE key = 'updated_at'), '')");
  }

  // The version of a row in a snapshot answer.
  static std::string version_of(const Answer& a, const std::string& row) {
    for (const nlohmann::json& r : a.body["ok"]["rows"]) {
      if (r["id"] == row) return r["version"];
    }
    return "";
  }

  tidemarrow::testing::TestApp app_;
  std::unique_ptr<HttpService> service_;
};

}  // namespace tidemarrow::server::testing
