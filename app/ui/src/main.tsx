import "@fontsource-variable/archivo";
import "@fontsource-variable/jetbrains-mono";
import "./app.css";

import { render } from "solid-js/web";
import { App } from "./App";
import { connect } from "./link";
import { routeLinkClicks } from "./outbound-links";

routeLinkClicks();
render(() => <App />, document.getElementById("root")!);
void connect();
