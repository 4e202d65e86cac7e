#pragma once
// An in-test network for CefURLRequest: URLs map to answers, delivered from a thread of their
// own as a real transport would (progress, data in pieces, completion).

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
};

class TestNetwork {
 public:
  TestNetwork();
  ~TestNetwork();
  void serve(const std::string& url, Answer answer);
  std::vector<std::string> requestedUrls() const;

 private:
  friend class TestRequest;
  mutable std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::vector<std::string> requested_;
  std::vector<std::thread> threads_;
};

}  // namespace winsparkle::testing
