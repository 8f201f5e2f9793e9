// The console's one script: automatic postbacks and delete confirmations.
// Pages carry no inline handlers; elements ask for behaviour by attribute.
(function () {
  "use strict";

  // <input data-autopostback="EventName">: a change posts the form with
  // that event.
  document.addEventListener("change", function (event) {
    var control = event.target;
    var name = control && control.getAttribute && control.getAttribute("data-autopostback");
    if (!name || !control.form) return;
    var field = document.createElement("input");
    field.type = "hidden";
    field.name = "__event";
    field.value = name;
    control.form.appendChild(field);
    control.form.submit();
  });

  // <button data-confirm="Question?">: asks before the postback.
  document.addEventListener("click", function (event) {
    var button = event.target && event.target.closest ? event.target.closest("[data-confirm]") : null;
    if (button && !window.confirm(button.getAttribute("data-confirm"))) event.preventDefault();
  });
})();
