/*
 * Builds the JSON bodies for changing tasks, sends them and turns the answers into a Status. The
 * job functions make a client from a token and call the matching asana_ function, which builds the
 * body and the request. Both the PUT and the POST path end in write_outcome, so failures read
 * alike apart from the wording for a refused action.
 */
#include "asana/task_updates.hh"

#include "base/json/write.hh"

namespace tidemarrow::asana {
namespace {

// Wraps the members the callback writes in the "data" object: reassign_body("12") gives
// {"data":{"assignee":"12"}}. The inner object must be closed before the outer one, or the braces
// would not balance.
template <class F>
std::string data_body(F&& members) {
  std::string body;
  json::ObjectWriter outer(body);
  outer.value("data", [&](std::string& out) {
    json::ObjectWriter inner(out);
    members(inner);
    inner.close();
  });
  outer.close();
  return body;
}

// The order matters: a request that got no answer has no status to look at, so that case comes
// first. Any status below 400 counts as done. 401 and 403 have fixed texts, the latter chosen by
// the caller because it names the refused action; the rest take their text from the answer itself.
Status write_outcome(Result<HttpResponse> sent, std::string_view forbidden_text) {
  if (!sent.ok()) return make_error(std::string(kCouldNotReach) + sent.error_text());
  const HttpResponse& answer = sent.value();
  if (answer.status < 400) return {};
  if (answer.status == 401) return make_error(std::string(kTokenRejected));
  if (answer.status == 403) return make_error(std::string(forbidden_text));
  return make_error(asana_error_text(answer.status, answer));
}

}  // namespace

std::string reassign_body(std::string_view assignee_gid) {
  return data_body([&](json::ObjectWriter& w) { w.text("assignee", assignee_gid); });
}

std::string give_back_body(std::string_view assignee_gid, std::string_view due_on) {
  // The calls follow the byte order of the names, assignee, completed, due_on; a new member
  // belongs at its place in that order. Sending completed as false is what re-opens the task.
  return data_body(
      [&](json::ObjectWriter& w) { w.text("assignee", assignee_gid).boolean("completed", false).text("due_on", due_on); });
}

std::string comment_body(std::string_view text) {
  return data_body([&](json::ObjectWriter& w) { w.text("text", text); });
}

// The verb is set into the middle of a sentence shown on a 403, so it must be a bare form such as
// "reassign" or "give back".
Status asana_send(AsanaClient& client, std::string_view task_gid, std::string body, std::string_view verb) {
  HttpRequest request = asana_request(client, "PUT", "/tasks/" + path_segment(task_gid), {}, std::move(body));
  return write_outcome(client.agent().send(request),
                       "This Asana account can't " + std::string(verb) + " that task.");
}

Status asana_reassign_task(AsanaClient& client, std::string_view task_gid, std::string_view assignee_gid) {
  return asana_send(client, task_gid, reassign_body(assignee_gid), "reassign");
}

Status asana_give_back_task(AsanaClient& client, std::string_view task_gid, std::string_view assignee_gid,
                            std::string_view due_on) {
  return asana_send(client, task_gid, give_back_body(assignee_gid, due_on), "give back");
}

Status asana_post_comment(AsanaClient& client, std::string_view task_gid, std::string_view text) {
  // Asana keeps comments among a task's stories, so a comment is a new story made by POST, while
  // the other writes change the task itself by PUT.
  HttpRequest request =
      asana_request(client, "POST", "/tasks/" + path_segment(task_gid) + "/stories", {}, comment_body(text));
  return write_outcome(client.agent().send(request), "This Asana token can't comment on that task.");
}

Status reassign_job(std::string_view token, std::string_view task_gid, std::string_view assignee_gid,
                    const AsanaConnection& connection) {
  // The client belongs to this call alone, so jobs share no client state with one another.
  AsanaClient client = new_asana_client(token, connection);
  return asana_reassign_task(client, task_gid, assignee_gid);
}

Status give_back_job(std::string_view token, std::string_view task_gid, std::string_view assignee_gid,
                     std::string_view due_on, const AsanaConnection& connection) {
  AsanaClient client = new_asana_client(token, connection);
  return asana_give_back_task(client, task_gid, assignee_gid, due_on);
}

Status post_comment_job(std::string_view token, std::string_view task_gid, std::string_view text,
                        const AsanaConnection& connection) {
  AsanaClient client = new_asana_client(token, connection);
  return asana_post_comment(client, task_gid, text);
}

}  // namespace tidemarrow::asana
