#pragma once
// Marks the time spent inside the hosted PC on behalf of the program, so that
// a test can tell the program's own heap use from the machine's.
namespace host {

class HostCall {
 public:
  HostCall() { ++depth_; }
  ~HostCall() { --depth_; }
  HostCall(const HostCall&) = delete;
  HostCall& operator=(const HostCall&) = delete;
  static int depth() { return depth_; }

 private:
  static inline thread_local int depth_ = 0;
};

}  // namespace host
