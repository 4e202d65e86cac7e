#pragma once
// An in-test network for CefURLRequest: URLs map to answers, delivered from a thread of their
// own as a real transport would (progress, data in pieces, completion).

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/cef/src/cef_urlrequest.h"

namespace winsparkle::testing {

struct Answer {
  int status = 200;
  std::string body;
  bool held = false;  // answered only once the network is released (or destroyed)
};

class TestNetwork {
 public:
  TestNetwork();
  ~TestNetwork();
  void serve(const std::string& url, Answer answer);
  std::vector<std::string> requestedUrls() const;
  // Lets held answers go.
  void release();

 private:
  friend class TestRequest;
  bool waitUntilReleased();

  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool open_ = false;
  std::map<std::string, Answer> answers_;
  std::vector<std::string> requested_;
  std::vector<std::thread> threads_;
};

}  // namespace winsparkle::testing
