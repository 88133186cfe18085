/*
 * Fetches a workspace's users and turns them into a list ordered by name. list_users_job builds a
 * client for one call and hands it to asana_list_users, which reads the pages, converts the
 * records and sorts the result; a failed read returns before anything is converted. Sorting moves
 * the users into keyed items and back, so each name is lower-cased once rather than at every
 * comparison.
 */
#include "asana/users.hh"

#include <algorithm>
#include <string>

#include "base/unicode_text.hh"

namespace tidemarrow::asana {
namespace {

// Both sorts are stable and order by the same key, so this limit affects speed only: 20 users go
// to the insertion sort, 21 to std::stable_sort.
constexpr std::size_t kInsertionSortLimit = 20;

struct Keyed {
  std::string key;
  AsanaUser user;
};

std::vector<Keyed> keyed(std::vector<AsanaUser>& users) {
  std::vector<Keyed> out;
  out.reserve(users.size());
  for (AsanaUser& u : users) {
    // The key must be made before the user is moved, since the move may leave u.name empty.
    std::string key = unicode_lower(u.name);
    out.push_back(Keyed{std::move(key), std::move(u)});
  }
  return out;
}

void put_back(std::vector<Keyed>& sorted, std::vector<AsanaUser>& users) {
  users.clear();
  for (Keyed& k : sorted) users.push_back(std::move(k.user));
}

// std::string compares as unsigned bytes, a prefix first.
bool key_less(const Keyed& a, const Keyed& b) { return a.key < b.key; }

}  // namespace

std::vector<AsanaUser> collect_asana_users(const std::vector<WireUser>& users) {
  std::vector<AsanaUser> out;
  out.reserve(users.size());
  for (const WireUser& u : users) {
    AsanaUser user;
    user.gid = u.gid;
    // A user without a name shows the gid and is also sorted by it.
    user.name = u.name.value_or(u.gid);
    user.email = u.email.value_or(std::string());
    user.photo_url = u.photo && u.photo->image_128x128 ? *u.photo->image_128x128 : std::string();
    out.push_back(std::move(user));
  }
  return out;
}

void insertion_sort_asana_users_by_name(std::vector<AsanaUser>& users) {
  std::vector<Keyed> items = keyed(users);
  for (std::size_t i = 1; i < items.size(); ++i) {
    // The strict comparison stops at an equal key, which keeps equal names in their incoming
    // order.
    for (std::size_t j = i; j > 0 && key_less(items[j], items[j - 1]); --j) std::swap(items[j], items[j - 1]);
  }
  put_back(items, users);
}

void sort_asana_users_by_name(std::vector<AsanaUser>& users) {
  if (users.size() <= kInsertionSortLimit) {
    insertion_sort_asana_users_by_name(users);
    return;
  }
  std::vector<Keyed> items = keyed(users);
  std::stable_sort(items.begin(), items.end(), key_less);
  put_back(items, users);
}

Result<std::vector<AsanaUser>> asana_list_users(AsanaClient& client, std::string_view workspace_gid) {
  TRY_ASSIGN(std::vector<WireUser> wire,
             asana_get_pages<WireUser>(client, "/users",
                                       {{"workspace", std::string(workspace_gid)},
                                        {"opt_fields", "name,email,photo.image_128x128"}}));
  std::vector<AsanaUser> users = collect_asana_users(wire);
  sort_asana_users_by_name(users);
  return users;
}

Result<std::vector<AsanaUser>> list_users_job(std::string_view token, std::string_view workspace_gid,
                                              const AsanaConnection& connection) {
  AsanaClient client = new_asana_client(token, connection);
  return asana_list_users(client, workspace_gid);
}

}  // namespace tidemarrow::asana
