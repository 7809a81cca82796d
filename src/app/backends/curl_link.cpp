// The desktop only: the page reaches a server through the browser (its build lists app/
// sources of its own, so the file is left empty there rather than out of the list).
#ifndef __EMSCRIPTEN__
#include "app/backends/curl_link.h"

#include <curl/curl.h>

#include <cstdlib>
#include <string_view>
#include <utility>

namespace rl::app {

namespace {

struct Body {
  std::string text;
  bool tooLarge = false;
};

// libcurl may deliver a body in many pieces, so the limit is tested against the running total
// before each append; a body of exactly the limit still passes. The flag lets perform() tell this
// case from other write errors.
size_t takeBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const size_t n = size * count;
  if (body->text.size() + n > kMaxWorldAnswerBytes) {
    body->tooLarge = true;
    return 0;  // ends the transfer
  }
  body->text.append(data, n);
  return n;
}

// libcurl passes one header line per call, without a terminating zero, hence the copy made before
// strtol. "Retry-After: 120" stores 120, while a date, a negative number or 86400 and above stores
// 0. The full size is returned for every line, because any other value would abort the transfer.
size_t takeHeader(char* data, size_t size, size_t count, void* user) {
  const std::string_view line(data, size * count);
  constexpr std::string_view kRetry = "retry-after:";
  if (line.size() > kRetry.size()) {
    std::string lower(line.substr(0, kRetry.size()));
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == kRetry) {
      const long seconds =
          std::strtol(std::string(line.substr(kRetry.size())).c_str(), nullptr, 10);
      *static_cast<int*>(user) = seconds > 0 && seconds < 86400 ? static_cast<int>(seconds) : 0;
    }
  }
  return size * count;
}

}  // namespace

CurlWorldLink::CurlWorldLink(std::string baseUrl) : baseUrl_(std::move(baseUrl)) {
  while (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
  // Global set-up and the multi handle come before the thread that uses them. If the handle could
  // not be made, the worker still runs and perform() answers each request with an error.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  multi_ = curl_multi_init();
  worker_ = std::thread([this] { work(); });
}

CurlWorldLink::~CurlWorldLink() {
  {
    // The flag is set under the mutex so that the worker cannot miss it between testing its
    // condition and going to sleep. Requests still queued are dropped without their callbacks
    // being called.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    todo_.clear();
  }
  wake_.notify_all();
  // A transfer waiting on a slow server returns from its poll now, not at its timeout.
  if (multi_ != nullptr) curl_multi_wakeup(static_cast<CURLM*>(multi_));
  // The worker uses the multi handle until it returns, so the handle may be freed only after the
  // join.
  worker_.join();
  if (multi_ != nullptr) curl_multi_cleanup(static_cast<CURLM*>(multi_));
  curl_global_cleanup();
}

bool CurlWorldLink::stopping() {
  std::lock_guard lock(mutex_);
  return stopping_;
}

void CurlWorldLink::send(WorldRequest request, Callback done) {
  {
    std::lock_guard lock(mutex_);
    todo_.push_back({std::move(request), std::move(done), {}});
  }
  wake_.notify_one();
}

void CurlWorldLink::advance() {
  std::deque<Job> ready;
  {
    std::lock_guard lock(mutex_);
    // Swapping the queue out lets the callbacks run without the lock; one that calls send() would
    // otherwise lock the same mutex twice.
    ready.swap(done_);
  }
  for (Job& job : ready) {
    if (job.done) job.done(job.answer);
  }
}

bool CurlWorldLink::waitForAnswer(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return answered_.wait_for(lock, limit, [this] { return !done_.empty(); });
}

// Takes one job at a time in the order sent. The lock is released during the transfer, so send()
// and advance() never wait for the network. On stopping, the job in flight ends up in done_ with
// its error, but its callback is not run.
void CurlWorldLink::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !todo_.empty(); });
      if (stopping_) return;
      job = std::move(todo_.front());
      todo_.pop_front();
    }
    job.answer = perform(job.request);
    {
      std::lock_guard lock(mutex_);
      done_.push_back(std::move(job));
    }
    answered_.notify_all();
  }
}

WorldAnswer CurlWorldLink::perform(const WorldRequest& request) {
  WorldAnswer answer;
  CURL* curl = curl_easy_init();
  auto* multi = static_cast<CURLM*>(multi_);
  if (curl == nullptr || multi == nullptr) {
    if (curl != nullptr) curl_easy_cleanup(curl);
    answer.error = "no HTTP handle";
    return answer;
  }
  const std::string url = baseUrl_ + request.path;
  Body body;
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Accept: application/json");
  if (!request.body.empty()) headers = curl_slist_append(headers, "Content-Type: application/json");
  const std::string auth = "Authorization: Bearer " + request.token;
  if (!request.token.empty()) headers = curl_slist_append(headers, auth.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  // libcurl copies neither this list nor the POST data below, so both have to outlive the
  // transfer. The list is freed after it, and the body belongs to the job the worker holds.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (!request.body.empty()) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    // An explicit size keeps a body with zero bytes in it whole, where libcurl would otherwise
    // measure it with strlen.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, takeBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, takeHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.retryAfterSeconds);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTotalSeconds);
  // Keeps libcurl from using signals for timeouts, which is unsuitable off the main thread.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);  // an answer, not a redirect, is what counts
  // The transfer runs in the multi handle's poll, which the link's end can wake.
  CURLcode code = CURLE_OK;
  bool stopped = false;
  curl_multi_add_handle(multi, curl);
  for (int running = 1; running > 0;) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      code = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) break;
    stopped = stopping();
    if (stopped) break;
    // Sleeps until there is socket activity, a wake-up or one second has passed. A wake-up sent
    // just before this call is not lost: it makes the poll return at once, and the next round sees
    // the flag.
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  int left = 0;
  // The result of the transfer itself arrives only as a message here; curl_multi_perform reports
  // just the state of the multi handle. Messages are read before the easy handle is removed, since
  // removal discards them.
  while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
    if (m->msg == CURLMSG_DONE && m->easy_handle == curl) code = m->data.result;
  }
  curl_multi_remove_handle(multi, curl);
  // A stopped transfer leaves no finished message, so code would still be CURLE_OK and a partial
  // body would pass for an answer.
  if (stopped) code = CURLE_ABORTED_BY_CALLBACK;
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // Tested before the general error, because refusing the data also makes the transfer fail with a
  // less telling write error.
  if (body.tooLarge) {
    answer.error = "answer over " + std::to_string(kMaxWorldAnswerBytes) + " bytes";
    return answer;
  }
  if (code != CURLE_OK) {
    answer.error = curl_easy_strerror(code);
    return answer;
  }
  // Set only for a completed transfer, so a 404 or 503 comes back as a status with its body and no
  // error text.
  answer.status = static_cast<int>(status);
  answer.body = std::move(body.text);
  return answer;
}

std::unique_ptr<WorldLink> makeWorldLink(const std::string& url, std::string* error) {
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
    if (error) *error = "a server address starts with http:// or https://";
    return nullptr;
  }
  return std::make_unique<CurlWorldLink>(url);
}

}  // namespace rl::app

#endif  // __EMSCRIPTEN__
