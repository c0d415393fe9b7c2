// The package at run time in node: the stand-in installs the globals the helper finds.
import { atelier, errorKind } from "@orvanel/site";
import { installStandIn } from "@orvanel/site/standin";

const standIn = installStandIn({ files: { "/home/user/notes/a.md": "# A" }, picks: ["/home/user/notes"] });
const done = await atelier("atelier_convert", { source: "/home/user/notes/a.md", output: "/home/user/notes/a.html", format: "html" });
const again = await atelier("atelier_convert", { source: "/home/user/notes/a.md", output: "/home/user/notes/a.html", format: "html" });
console.log(JSON.stringify([done, again.error, errorKind({ error: again.error, ok: false }), standIn.readText("/home/user/notes/a.html") !== undefined]));
