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
  curl_global_init(CURL_GLOBAL_DEFAULT);
  worker_ = std::thread([this] { work(); });
}

CurlWorldLink::~CurlWorldLink() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    todo_.clear();
  }
  wake_.notify_all();
  worker_.join();
  curl_global_cleanup();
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

WorldAnswer CurlWorldLink::perform(const WorldRequest& request) const {
  WorldAnswer answer;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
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
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (!request.body.empty()) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, takeBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, takeHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.retryAfterSeconds);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTotalSeconds);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);  // an answer, not a redirect, is what counts
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (body.tooLarge) {
    answer.error = "answer over " + std::to_string(kMaxWorldAnswerBytes) + " bytes";
    return answer;
  }
  if (code != CURLE_OK) {
    answer.error = curl_easy_strerror(code);
    return answer;
  }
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
