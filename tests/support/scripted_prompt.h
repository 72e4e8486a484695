#pragma once
// A Prompt for tests: installed for its lifetime, it records every box asked for and answers
// with the scripted codes in order, then with the box's default button.
#include <deque>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "platform/prompt.h"

namespace orin::test {

class ScriptedPrompt : public Prompt {
 public:
  struct Call {
    WindowHandle owner;
    std::string text;
    std::string caption;
    uint32_t style;
  };

  explicit ScriptedPrompt(std::initializer_list<int> answers = {}) : answers_(answers) { previous_ = SetPrompt(this); }
  ~ScriptedPrompt() override { SetPrompt(previous_); }
  ScriptedPrompt(const ScriptedPrompt&) = delete;
  ScriptedPrompt& operator=(const ScriptedPrompt&) = delete;

  int Show(WindowHandle owner, const std::string& text, const std::string& caption, uint32_t style) override {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back({owner, text, caption, style});
    if (answers_.empty()) return DefaultButton(style);
    int answer = answers_.front();
    answers_.pop_front();
    return answer;
  }

  // Adds answers after those still waiting.
  void Answer(int code) {
    std::lock_guard<std::mutex> guard(lock_);
    answers_.push_back(code);
  }

  std::vector<Call> calls() const {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }

 private:
  mutable std::mutex lock_;  // guards answers_ and calls_: code under test may ask from any thread
  std::deque<int> answers_;
  std::vector<Call> calls_;
  Prompt* previous_ = nullptr;
};

}  // namespace orin::test
