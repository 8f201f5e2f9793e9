// The console's one script: the narrow-screen menu, automatic postbacks,
// delete confirmations and the editor frame's text copied into the form.
// Pages carry no inline handlers; elements ask for behaviour by attribute.
(function () {
  "use strict";

  // Narrow screens fold the menu behind its button (see console.css).
  document.documentElement.classList.add("js");
  document.addEventListener("click", function (event) {
    var toggle = event.target && event.target.closest ? event.target.closest(".menu-toggle") : null;
    if (!toggle) return;
    var menu = toggle.closest(".menu");
    var open = menu.classList.toggle("open");
    toggle.setAttribute("aria-expanded", open ? "true" : "false");
  });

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

  // <button data-frame="frameId" data-field="fieldId">: before the postback,
  // the text of the element fieldId inside the frame goes into the form's
  // field fieldId (enabled so that it is posted). When the frame's text
  // cannot be read, nothing is posted.
  document.addEventListener("click", function (event) {
    var button = event.target && event.target.closest ? event.target.closest("[data-frame][data-field]") : null;
    if (!button || !button.form) return;
    var frame = document.getElementById(button.getAttribute("data-frame"));
    var name = button.getAttribute("data-field");
    var source = null;
    try {
      source = frame && frame.contentDocument ? frame.contentDocument.getElementById(name) : null;
    } catch (e) {}
    var target = button.form.querySelector("#" + name);
    if (!source || !target) {
      event.preventDefault();
      window.alert("The page text is not loaded yet; nothing was saved.");
      return;
    }
    target.value = source.value;
    target.disabled = false;
  });

  // <button data-confirm="Question?">: asks before the postback.
  document.addEventListener("click", function (event) {
    var button = event.target && event.target.closest ? event.target.closest("[data-confirm]") : null;
    if (button && !window.confirm(button.getAttribute("data-confirm"))) event.preventDefault();
  });
})();
