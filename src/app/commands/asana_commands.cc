/*
 * Registers six commands that ask about or act on Asana with one stored token. Each handler checks
 * the sign-in first and answers with an error as soon as a step fails. Connecting takes its token
 * from the caller and stores it; the account, users, comment and re-assignment handlers fetch the
 * stored one through the vault in each call and pass it to a job with the shared connection
 * options.
 */
#include "app/commands/asana_commands.hh"

#include <memory>
#include <string>

#include "asana/account.hh"
#include "asana/asana_state.hh"
#include "asana/task_updates.hh"
#include "asana/token_file.hh"
#include "asana/users.hh"
#include "app/dispatch/command.hh"
#include "app/rights/asana_rights.hh"
#include "app/rights/signed_in.hh"
#include "base/unicode_text.hh"

namespace tidemarrow::commands {
namespace {

using asana::AsanaAccount;
using asana::AsanaStatus;
using asana::TokenVault;
using dispatch::command;
using dispatch::Context;
using dispatch::Mode;
using dispatch::Null;
using dispatch::required;
using dispatch::Right;
using dispatch::state;

}  // namespace

// Each handler holds the shared pointer by value, so the options live as long as the registered
// commands and do not depend on the caller's `given`.
void register_asana_commands(dispatch::Registry& registry, const asana::AsanaOptions& given) {
  // One copy shared by every call; never changed after start-up.
  auto options = std::make_shared<const asana::AsanaOptions>(given);

  // Status is built from the vault alone: the connection options are not handed over, so a stored
  // token is not proved to still work here.
  registry.add(command("asana_status", Mode::Sync, Right::SignedIn, state<AsanaState>("state"))
                   .body([options](const Context& ctx, AsanaState& asana) -> Result<AsanaStatus> {
                     TRY(rights::require_signed_in(ctx));
                     return asana::asana_status_of(TokenVault(asana, options->keyring));
                   }));

  registry.add(command("asana_connect", Mode::Async,
                       rights::general_admin_asana(rights::kOnlyGeneralAdminAsanaConnect), state<AsanaState>("state"),
                       required<std::string>("token"))
                   .body([options](const Context& ctx, AsanaState& asana, std::string token) -> Result<AsanaAccount> {
                     TRY(rights::require_signed_in(ctx));
                     // The trimmed copy is the one tested, tried and stored: a token pasted as "
                     // abc " is used as "abc", and one of spaces alone gets the paste text without
                     // a request.
                     const std::string trimmed(trim_unicode_white_space(token));
                     if (trimmed.empty()) return make_error(std::string(kPasteTokenText));
                     // Asking for the account comes before saving: a token that Asana refuses ends
                     // the call here, so it is not stored. The answer also gives the user name
                     // that is saved with it.
                     TRY_ASSIGN(AsanaAccount account, asana::get_me_job(trimmed, options->connection));
                     // A failed save fails the whole call, even though the token itself was
                     // accepted.
                     TRY(asana::save_token_file(TokenVault(asana, options->keyring), trimmed, account.user_name));
                     return account;
                   }));

  registry.add(command("asana_account", Mode::Async,
                       rights::general_admin_asana(rights::kOnlyGeneralAdminAsanaAccount), state<AsanaState>("state"))
                   .body([options](const Context& ctx, AsanaState& asana) -> Result<AsanaAccount> {
                     TRY(rights::require_signed_in(ctx));
                     // Without a token to use, the vault's error is the answer and the job is not
                     // started.
                     TRY_ASSIGN(const std::string token, asana::asana_token(TokenVault(asana, options->keyring)));
                     return asana::get_me_job(token, options->connection);
                   }));

  registry.add(command("asana_users", Mode::Async,
                       rights::general_admin_asana(rights::kOnlyGeneralAdminAsanaUsers), state<AsanaState>("state"),
                       required<std::string>("workspaceGid"))
                   .body([options](const Context& ctx, AsanaState& asana,
                                   std::string workspace_gid) -> Result<std::vector<AsanaUser>> {
                     TRY(rights::require_signed_in(ctx));
                     TRY_ASSIGN(const std::string token, asana::asana_token(TokenVault(asana, options->keyring)));
                     return asana::list_users_job(token, workspace_gid, options->connection);
                   }));

  registry.add(command("asana_comment", Mode::Async, rights::asana_comment_right(), state<AsanaState>("state"),
                       required<std::string>("taskGid"), required<std::string>("text"))
                   .body([options](const Context& ctx, AsanaState& asana, std::string task_gid,
                                   std::string text) -> Status {
                     TRY(rights::require_signed_in(ctx));
                     TRY_ASSIGN(const std::string token, asana::asana_token(TokenVault(asana, options->keyring)));
                     return asana::post_comment_job(token, task_gid, text, options->connection);
                   }));

  // The body takes its values in the order they are declared here. Both gids are plain strings, so
  // swapping them on one side would still compile and would send the assignee as the task.
  registry.add(command("asana_reassign", Mode::Async, rights::asana_reassign_right(), state<AsanaState>("state"),
                       required<std::string>("taskGid"), required<std::string>("assigneeGid"))
                   .body([options](const Context& ctx, AsanaState& asana, std::string task_gid,
                                   std::string assignee_gid) -> Status {
                     TRY(rights::require_signed_in(ctx));
                     TRY_ASSIGN(const std::string token, asana::asana_token(TokenVault(asana, options->keyring)));
                     return asana::reassign_job(token, task_gid, assignee_gid, options->connection);
                   }));
}

}  // namespace tidemarrow::commands
