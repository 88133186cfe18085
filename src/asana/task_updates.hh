#pragma once
// The three writes to Asana: re-assign a task, give a done task back
// (re-opened, with an assignee and a due date), and comment on a task. Each
// is one request, never repeated, a 429 included.

#include <string>
#include <string_view>

#include "asana/asana_client.hh"

namespace tidemarrow::asana {

// {"data":{...members}} as compact JSON, members in byte order of their names.
std::string reassign_body(std::string_view assignee_gid);
std::string give_back_body(std::string_view assignee_gid, std::string_view due_on);
std::string comment_body(std::string_view text);

// A PUT of /tasks/<gid>; a 403 answers "This Asana account can't <verb> that task."
Status asana_send(AsanaClient& client, std::string_view task_gid, std::string body, std::string_view verb);
Status asana_reassign_task(AsanaClient& client, std::string_view task_gid, std::string_view assignee_gid);
Status asana_give_back_task(AsanaClient& client, std::string_view task_gid, std::string_view assignee_gid,
                            std::string_view due_on);
Status asana_post_comment(AsanaClient& client, std::string_view task_gid, std::string_view text);

Status reassign_job(std::string_view token, std::string_view task_gid, std::string_view assignee_gid,
                    const AsanaConnection& connection);
Status give_back_job(std::string_view token, std::string_view task_gid, std::string_view assignee_gid,
                     std::string_view due_on, const AsanaConnection& connection);
Status post_comment_job(std::string_view token, std::string_view task_gid, std::string_view text,
                        const AsanaConnection& connection);

}  // namespace tidemarrow::asana
