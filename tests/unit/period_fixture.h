// A loaded Form1 with fake services, and the user's actions on it as a backend delivers them.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "form1/form1.h"
#include "tests/unit/fake_services.h"

namespace test {

using form1::ControlId;
using form1::Event;

class PeriodTest : public ::testing::Test {
 protected:
  void SetUp() override { form1::FormLoad(form, services); }

  void Pick(ControlId list, int value) { form[list].text = std::to_string(value); }
  void Start(int hours, int minutes) {
    Pick(ControlId::HoursList, hours);
    Pick(ControlId::MinutesList, minutes);
    Click(ControlId::StartButton);
  }
  void Click(ControlId button) { Deliver(button, Event::Click); }
  // Returns false when the tick ended the program.
  bool Tick() { return !Deliver(ControlId::Timer, Event::Timer).effects.end; }
  // Returns the cancel value of the close request.
  int Close() { return Deliver(ControlId::Window, Event::Unload).cancel; }
  // Raises the event and carries out what the handler asked for.
  form1::Outcome Deliver(ControlId source, Event event) {
    form1::Outcome outcome = form1::Raise(form, source, event, services);
    try {
      if (const std::optional<int> status = platform::CarryOut(outcome.effects, services, services))
        services.End(*status);
    } catch (const ProgramEnded&) {
    }
    return outcome;
  }
  bool Running() const { return form[ControlId::Timer].enabled; }
  const std::string& Caption() const { return form.window.caption; }

  form1::Form1 form;
  FakeServices services;
};

// hh:mm:ss of a number of seconds.
inline std::string Clock(long total) {
  char text[64];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  return text;
}

}  // namespace test
