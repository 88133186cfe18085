/*
 * Remembers one thread's id and passes work to it through GLib's default main context, either
 * without waiting or with a wait for a Status. A waiting call puts a Job in Shared, posts a
 * closure that holds both, and blocks on the job's future. The answer comes from that closure or
 * from close(), whichever claims the job first under the mutex.
 */
#include "shell/main_thread.hh"

#include <glib.h>

#include <atomic>
#include <future>
#include <thread>

namespace tidemarrow::shell {
namespace {

// The default id equals no running thread, so until mark_main_thread runs, work is queued rather
// than run in place.
std::atomic<std::thread::id> g_main_thread{};

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_work(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void mark_main_thread() { g_main_thread = std::this_thread::get_id(); }

bool on_main_thread() { return g_main_thread.load() == std::this_thread::get_id(); }

void run_on_main_thread(std::function<void()> work) {
  if (on_main_thread()) {
    work();
    return;
  }
  post_to_main_thread(std::move(work));
}

void post_to_main_thread(std::function<void()> work) {
  // Always a source on the main context: g_main_context_invoke would run the
  // work on the calling thread whenever the main loop is not running.
  GSource* source = g_idle_source_new();
  // Idle sources start at a lower priority, where a busy loop could hold the work back.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, &run_once, new std::function<void()>(std::move(work)), &delete_work);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

struct MainThreadCalls::Job {
  std::function<Status()> work;
  std::promise<Status> answer;
  bool taken = false;
};

struct MainThreadCalls::Shared {
  std::string closed_text;
  std::mutex mutex;
  bool closed = false;
  std::vector<std::shared_ptr<Job>> pending;

  // The job, if nobody answered it yet; it is then no longer pending.
  bool take(const std::shared_ptr<Job>& job) {
    std::lock_guard lock(mutex);
    // A promise can be set only once; a closure that runs after close() stops here.
    if (job->taken) return false;
    job->taken = true;
    std::erase(pending, job);
    return true;
  }
};

MainThreadCalls::MainThreadCalls(std::string closed_text) : shared_(std::make_shared<Shared>()) {
  shared_->closed_text = std::move(closed_text);
}

MainThreadCalls::~MainThreadCalls() { close(); }

Status MainThreadCalls::call(std::function<Status()> work) {
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->closed) return make_error(shared_->closed_text);
  }
  // Waiting here would block the very loop that has to give the answer.
  if (on_main_thread()) return work();
  auto job = std::make_shared<Job>();
  job->work = std::move(work);
  std::future<Status> answer = job->answer.get_future();
  {
    std::lock_guard lock(shared_->mutex);
    // close() may have run since the first check; a job added after it could stay unanswered.
    if (shared_->closed) return make_error(shared_->closed_text);
    shared_->pending.push_back(job);
  }
  post_to_main_thread([shared = shared_, job] {
    if (!shared->take(job)) return;
    job->answer.set_value(job->work());
  });
  return answer.get();
}

void MainThreadCalls::close() {
  std::lock_guard lock(shared_->mutex);
  shared_->closed = true;
  for (const auto& job : shared_->pending) {
    job->taken = true;
    job->answer.set_value(make_error(shared_->closed_text));
  }
  shared_->pending.clear();
}

}  // namespace tidemarrow::shell
