"""MkDocs hooks of the reference (tools/make_docs.py names this file in
the site's configuration)."""
import re


def on_post_template(output_content, template_name, config):
    """The page for a missing address links from the site's root, which
    MkDocs writes as "/": from a file or a server under another path those
    links lead nowhere. The page lies at the root, so its links are written
    relative to it."""
    if template_name != "404.html":
        return output_content
    text = re.sub(r'((?:href|src)=")/(?!/)', r"\1", output_content)
    return text.replace('var base_url = "/"', 'var base_url = "."')
