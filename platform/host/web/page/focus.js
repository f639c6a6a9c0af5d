// Where keys go: to the PC only while its screen has the focus, except Tab
// and Shift-Tab, which move between the page's controls as on any page (the
// program asks for no Tab). A control for the PC gives the focus back to the
// screen once used, so that the next key reaches the PC.

export function movesFocus(event) {
  return event.key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey;
}

// After a click on (or change of) each of `controls`, the focus goes back to
// `screen` while `wanted()` says so.
export function returnFocus(controls, screen, wanted) {
  for (const control of controls) {
    const back = () => {
      if (wanted()) screen.focus();
    };
    control.addEventListener(control instanceof HTMLInputElement ? 'change' : 'click', back);
  }
}
