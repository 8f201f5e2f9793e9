// The installer's process step: posts the actions listed on the page one
// after another, each once the one before has answered "done", then shows
// the success panel, or the failure panel with the answer of the action
// that failed.
(function () {
  "use strict";

  function start() {
    var process = document.getElementById("upProcess");
    if (!process || !process.hasAttribute("data-actions")) return;
    var actions = process.getAttribute("data-actions").split(",").filter(Boolean);
    var token = process.getAttribute("data-token");

    function mark(number, text, state) {
      var item = document.getElementById("action" + number);
      if (!item) return;
      item.className = "action " + state;
      item.querySelector(".status").textContent = text;
    }
    function show(id) {
      document.getElementById(id).hidden = false;
      document.body.setAttribute("data-install", id === "panelSuccessLive" ? "success" : "failure");
    }
    function fail(text) {
      document.getElementById("failureInfoLive").textContent = text || "the server gave no answer";
      show("panelFailureLive");
    }
    function run(index) {
      if (index >= actions.length) return show("panelSuccessLive");
      var number = actions[index];
      mark(number, "running…", "running");
      fetch(window.location.pathname + "?action=" + encodeURIComponent(number), {
        method: "POST",
        credentials: "same-origin",
        headers: { "Content-Type": "application/x-www-form-urlencoded" },
        body: "__csrf=" + encodeURIComponent(token)
      }).then(function (response) {
        return response.text();
      }).then(function (text) {
        if (text === "done") {
          mark(number, "done", "done");
          run(index + 1);
        } else {
          mark(number, "failed", "failed");
          fail(text);
        }
      }, function (error) {
        mark(number, "failed", "failed");
        fail(String(error));
      });
    }
    run(0);
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();
